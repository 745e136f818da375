#pragma once
// A private tmux server with one 80x25 pane, for running the built programs
// in a real terminal. The pane runs a wrapper that records `stty -g` before
// and after the command and the command's exit status, then keeps the pane
// alive so that its last screen can still be read.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/proc.h"

using namespace std::chrono_literals;

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One screen as capture-pane shows it: 25 rows of UTF-8 text, each with its
// trailing blanks removed.
using ScreenRows = std::vector<std::string>;

struct CursorState {
  int x = -1;  // 0-based column
  int y = -1;  // 0-based row
  bool visible = false;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The directory the command runs in; files made there are the test's.
  const std::string& WorkDir() const { return workDir_; }
  std::string InWorkDir(std::string_view name) const;

  // Starts the pane with a bash command line run in WorkDir(), as a job in
  // the foreground. A command that starts with `exec` has ProgramPid().
  void Start(const std::string& commandLine);

  // One send-keys call per key, so that no two keys share a read.
  void SendKeys(const std::string& keyName);
  void SendLiteral(const std::string& text);

  ScreenRows Capture();
  CursorState Cursor();
  std::string PaneTitle();
  std::string BufferList();
  std::string PaneTty();
  void ResizeWindow(int columns, int rows);
  void KillPane();
  // Runs one tmux command on this server; returns its standard output.
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr);

  // The pid of the command, once it has started (0 when not known).
  pid_t ProgramPid();

  // Polls condition every 10 ms until it holds or the deadline passes.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s);
  bool WaitForScreen(const std::function<bool(const ScreenRows&)>& condition, std::chrono::milliseconds deadline = 10s);
  bool WaitForExit(std::chrono::milliseconds deadline = 10s);
  bool Exited() const;
  int ExitStatus() const;  // -1 before the command ended
  std::string SttyBefore() const;
  std::string SttyAfter() const;

 private:
  std::string ReadTempFile(const std::string& name) const;

  std::string socket_;
  std::string tempDir_;
  std::string workDir_;
  pid_t programPid_ = 0;
  pid_t wrapperPid_ = 0;
  bool started_ = false;
};

// --- Expected screens -------------------------------------------------------

// The glyph the screen shows for a byte of code page 850: bytes below 32 as
// blanks (the viewer never draws them), 127 as U+2302, 128-255 as code page
// 850, as UTF-8.
std::string GlyphOf(std::uint8_t byte);
std::string GlyphsOf(std::string_view bytes);
std::string RightTrimmed(std::string text);

ScreenRows BlankScreen();
// Puts text (UTF-8, one cell per code point) at a 1-based row and column.
void PutText(ScreenRows& screen, int row, int column, std::string_view text);
// Rows 1 and 2 as the viewer draws them for a file name of 26 bytes or fewer.
ScreenRows TitledScreen(std::string_view fileName);
ScreenRows ErrorScreenRows(ScreenRows screen);
// Page `page` of a file of lineCount NumberedLines, paged forward from the
// start: every line one column in (the set-up space on page 1, the LF left
// over from the page before on the others), 21 lines a page, and the page
// marker on full pages only.
ScreenRows NumberedLinesPage(std::string_view fileName, int page, int lineCount);
// Row numbers and a frame, for readable failure messages.
std::string ScreenText(const ScreenRows& screen);

// --- Files ------------------------------------------------------------------

struct FileState {
  bool exists = false;
  std::string contents;
  std::int64_t size = -1;
  std::int64_t mtimeNs = -1;
  friend bool operator==(const FileState&, const FileState&) = default;
};
FileState StateOf(const std::string& path);
void WriteFile(const std::string& path, std::string_view contents);
// Lines "Ligne NN ..." for 1..count, each ending in CR LF.
std::string NumberedLines(int count);
std::string NumberedLine(int number);

// `exec 'binary' args`, quoted for bash.
std::string ExecParcourt(const std::string& arguments);
std::string ShellQuoted(std::string_view text);

// --- Checks -----------------------------------------------------------------

// Waits until the pane shows expected; on a time-out the message shows both.
::testing::AssertionResult ShowsScreen(TmuxSession& tmux, const ScreenRows& expected,
                                       std::chrono::milliseconds deadline = 10s);
// Waits until the pane's cursor is expected (tmux may still be reading the
// program's last output).
::testing::AssertionResult ShowsCursor(TmuxSession& tmux, CursorState expected,
                                       std::chrono::milliseconds deadline = 10s);
// Waits for the command's end: exit status 0, the terminal's settings as
// they were before it, and the cursor shown.
::testing::AssertionResult EndsCleanly(TmuxSession& tmux, std::chrono::milliseconds deadline = 10s);
// `stty -g` of a terminal device, read from outside the pane.
std::string SttyOf(const std::string& ttyPath);
