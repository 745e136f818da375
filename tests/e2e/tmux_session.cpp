/*
 * Runs a command in the pane of a private, detached tmux server and compares what the pane shows
 * with screens the tests expect. Start writes a command script and a wrapper script into a
 * temporary folder. The wrapper runs the command through foreground_job, and process ids, terminal
 * settings and the exit status come back as files in that folder, while screen, cursor and title
 * are asked of tmux. Expected screens are built in the form Capture returns, rows of UTF-8 text
 * without trailing spaces, so the two compare with ==. The checks poll until a deadline, because
 * the pane changes on its own time.
 */
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/screen_texts.h"
#include "tests/support/temporary.h"
#include "tests/support/utf8.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace {

// The environment of every tmux command: our own, outside any tmux, in a
// UTF-8 locale so that the server and the pane agree on the character set.
std::vector<std::string> TmuxEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // An inherited TMUX would make tmux take the call for one from inside another session. The two
    // locale entries are dropped because new values are appended below, and a name must not occur
    // twice. Other LC_ entries may stay, since LC_ALL overrides them.
    if (text.starts_with("TMUX=") || text.starts_with("TMUX_PANE=") || text.starts_with("LANG=") ||
        text.starts_with("LC_ALL=")) {
      continue;
    }
    env.emplace_back(text);
  }
  env.emplace_back("LANG=C.UTF-8");
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

// Runs argv (found on PATH) and returns its standard output; stderr is dropped.
std::string RunCapturing(const std::vector<std::string>& args, int* status) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child, whose copy at descriptor 1 does not
  // inherit the flag. A stray write end in another process would keep the read below from meeting
  // the end.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  // The pointers refer to the strings in args and, further down, in env, so both vectors must stay
  // unchanged until the spawn has returned.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = TmuxEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process holds a write end, reading the pipe never reaches the end of file.
  close(pipeFds[1]);
  if (spawnError != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot run " + args[0]);
  }
  // The output is read to its end before the wait: a child that fills the pipe blocks until
  // someone reads, and waiting first would then hang.
  const std::string output = ReadAllFrom(pipeFds[0]);
  close(pipeFds[0]);
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code and is reported as -1.
  if (status != nullptr) *status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return output;
}

std::string TrimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// Signal 0 only tests for the process. The pid must be positive, because kill takes 0 and negative
// numbers as process groups. A process that may not be signalled counts as absent.
bool ProcessExists(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// Code page 850, bytes 128 to 255.
constexpr std::array<char32_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Splits UTF-8 text into one string per code point.
std::vector<std::string> CodePoints(std::string_view text) {
  // Each code point becomes one cell, so an index is a screen column as long as every character is
  // one column wide: "é─a" has 6 bytes but gives 3 cells.
  std::vector<std::string> cells;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // A byte that begins no character is a cell of its own.
    if (!NextUtf8(text, i)) ++i;
    cells.emplace_back(text.substr(start, i - start));
  }
  return cells;
}

}  // namespace

TmuxSession::TmuxSession() {
  tempDir_ = MakeTemporaryDirectory("parcourt-e2e-");
  // The server's socket lives in the test's own folder, so that removing the
  // folder removes it too (tmux keeps its socket file after kill-server).
  socket_ = tempDir_ + "/tmux.sock";
  workDir_ = tempDir_ + "/work";
  mkdir(workDir_.c_str(), 0755);
  // Other users must reach the work directory for the tests that drop
  // privileges.
  chmod(tempDir_.c_str(), 0755);
  // chmod sets the mode exactly, while the mode passed to mkdir is reduced by the umask.
  chmod(workDir_.c_str(), 0755);
  // A status line would take one of the window's rows from the pane. With a nonzero escape-time
  // tmux holds back an Esc to see whether a longer key sequence follows.
  WriteFile(tempDir_ + "/tmux.conf",
            "set -g status off\n"
            "set -s escape-time 0\n"
            // Accept clipboard writes from panes, so a leaked one would show
            // up as a paste buffer.
            "set -s set-clipboard on\n");
}

// The folder goes last, because the process ids are read from it. Stopping the server hangs up the
// pane, and whatever outlives that is killed by pid.
TmuxSession::~TmuxSession() {
  if (started_) Tmux({"kill-server"});
  // Once the status is recorded the program has been reaped and its pid may belong to another
  // process, so it is signalled only before that.
  if (!Exited() && ProcessExists(ProgramPid())) kill(ProgramPid(), SIGKILL);
  std::string wrapperPid = TrimmedLine(ReadTempFile("wrapper_pid"));
  if (!wrapperPid.empty()) {
    // The wrapper turns into sleep by exec, which keeps the pid, so the number recorded at its
    // start fits both.
    pid_t pid = static_cast<pid_t>(std::atol(wrapperPid.c_str()));
    // The wrapper sleeps on after a hang-up that it survived.
    if (ProcessExists(pid)) kill(pid, SIGKILL);
  }
  std::error_code ignored;
  std::filesystem::remove_all(tempDir_, ignored);
}

std::string TmuxSession::InWorkDir(std::string_view name) const { return workDir_ + "/" + std::string(name); }

// Callers take an empty result to mean that nothing has been recorded yet.
std::string TmuxSession::ReadTempFile(const std::string& name) const { return ReadWholeFile(tempDir_ + "/" + name); }

std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* status) {
  // A socket of its own gives each session a separate server, so the fixed session name e2e cannot
  // clash. The configuration given here replaces the user's and is read when the server starts.
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", tempDir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCapturing(argv, status);
}

// The shell gives a background job /dev/null as input, so the wrapper keeps the terminal as
// descriptor 3 and hands it over explicitly. foreground_job makes itself a group leader, which is
// why the trap can signal the group -$job. A trapped signal makes wait return early, hence the
// loop until the job is gone.
void TmuxSession::Start(const std::string& commandLine) {
  const std::string& dir = tempDir_;
  // With pipefail a command such as "viewer file | true" ends with the viewer's failure status
  // instead of the 0 of true.
  WriteFile(dir + "/command.sh", "set -o pipefail\n" + commandLine + "\n");
  // The wrapper survives a hang-up and passes it on to the job, as a login
  // shell does; then it keeps the pane, and so its last screen, alive. The
  // job is the command as an interactive shell runs one (foreground_job.cpp
  // says how), which records the settings and the status at its end.
  WriteFile(dir + "/wrapper.sh", "echo $$ > " + ShellQuoted(dir + "/wrapper_pid") +
                                     "\n"
                                     "export LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
                                     "printf '\\033]2;%s\\033\\\\' parcourt-e2e\n"
                                     "cd " +
                                     ShellQuoted(workDir_) +
                                     " || exit 1\n"
                                     "stty -g > " +
                                     ShellQuoted(dir + "/stty_before") +
                                     "\n"
                                     "exec 3<&0\n" +
                                     ShellQuoted(FOREGROUND_JOB) + " " + ShellQuoted(dir) + " bash " +
                                     ShellQuoted(dir + "/command.sh") +
                                     " <&3 3<&- &\n"
                                     "job=$!\n"
                                     "trap 'kill -HUP -- -$job 2>/dev/null' HUP\n"
                                     "while kill -0 $job 2>/dev/null; do wait $job; done\n"
                                     "exec sleep 120 <&- >/dev/null 2>&1\n");
  int status = 0;
  Tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(kScreenColumns), "-y", std::to_string(kScreenRows),
        "bash", dir + "/wrapper.sh"},
       &status);
  // Success only means that the session exists. How the command itself fares is known later, from
  // the status file.
  if (status != 0) throw std::runtime_error("tmux new-session failed");
  started_ = true;
}

void TmuxSession::SendKeys(const std::string& keyName) { Tmux({"send-keys", "-t", "e2e", keyName}); }

// With -l tmux looks up no key names: "Space" is typed as five letters, where SendKeys would press
// the space bar.
void TmuxSession::SendLiteral(const std::string& text) { Tmux({"send-keys", "-t", "e2e", "-l", text}); }

ScreenRows TmuxSession::Capture() {
  std::string text = Tmux({"capture-pane", "-p", "-t", "e2e"});
  ScreenRows rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(RightTrimmed(line));
  // Always gives kScreenRows rows, padding short output with empty ones and cutting that of a
  // taller window. If tmux prints nothing, the result equals BlankScreen().
  rows.resize(kScreenRows);
  return rows;
}

CursorState TmuxSession::Cursor() {
  std::string text = Tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
  CursorState cursor;
  int visible = 0;
  // Output that does not hold three numbers, as when the pane is gone, gives a default
  // CursorState.
  if (std::sscanf(text.c_str(), "%d %d %d", &cursor.x, &cursor.y, &visible) != 3) return {};
  cursor.visible = visible != 0;
  return cursor;
}

std::string TmuxSession::PaneTitle() {
  return TrimmedLine(Tmux({"display-message", "-p", "-t", "e2e", "#{pane_title}"}));
}

std::string TmuxSession::BufferList() { return Tmux({"list-buffers"}); }

std::string TmuxSession::PaneTty() { return TrimmedLine(Tmux({"display-message", "-p", "-t", "e2e", "#{pane_tty}"})); }

void TmuxSession::ResizeWindow(int columns, int rows) {
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::KillPane() { Tmux({"kill-pane", "-t", "e2e"}); }

// Returns 0 until foreground_job has written the pid, and reads the file again on each call until
// then. The pid is that of the bash running command.sh. It becomes the program's own when the
// command starts with exec, but stays the shell's for a pipeline.
pid_t TmuxSession::ProgramPid() {
  if (programPid_ == 0) {
    std::string text = TrimmedLine(ReadTempFile("program_pid"));
    if (!text.empty()) programPid_ = static_cast<pid_t>(std::atol(text.c_str()));
  }
  return programPid_;
}

bool TmuxSession::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  return PollUntil(condition, deadline);
}

bool TmuxSession::WaitForScreen(const std::function<bool(const ScreenRows&)>& condition,
                                std::chrono::milliseconds deadline) {
  return WaitFor([&] { return condition(Capture()); }, deadline);
}

bool TmuxSession::WaitForExit(std::chrono::milliseconds deadline) {
  return WaitFor([&] { return Exited(); }, deadline);
}

// foreground_job renames the status file into place after writing stty_after, so once it exists
// both files are complete.
bool TmuxSession::Exited() const {
  struct stat info;
  return stat((tempDir_ + "/status").c_str(), &info) == 0;
}

// Gives -1 while the command runs, and 128 + n if signal n ended it, so 143 after an unhandled
// SIGTERM.
int TmuxSession::ExitStatus() const {
  if (!Exited()) return -1;
  return std::atoi(ReadTempFile("status").c_str());
}

std::string TmuxSession::SttyBefore() const { return TrimmedLine(ReadTempFile("stty_before")); }
std::string TmuxSession::SttyAfter() const { return TrimmedLine(ReadTempFile("stty_after")); }

// --- Expected screens -------------------------------------------------------

std::string GlyphOf(std::uint8_t byte) {
  if (byte < 32) return " ";
  if (byte < 127) return std::string(1, static_cast<char>(byte));
  if (byte == 127) return Utf8Of(0x2302);
  // The table starts at byte 128: byte 130 reads entry 2, 0x00E9, which is é.
  return Utf8Of(kCp850High[byte - 128]);
}

std::string GlyphsOf(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) out += GlyphOf(static_cast<std::uint8_t>(byte));
  return out;
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Rows are empty strings and not 80 spaces, to match the trimmed rows of Capture.
ScreenRows BlankScreen() { return ScreenRows(kScreenRows); }

// Row and column count from 1, and the row must lie on the screen. Text replaces the cells it
// covers, and a gap before it is filled with spaces: "AB" at column 31 of an empty row gives 30
// spaces and then AB. Nothing is cut at the right edge.
void PutText(ScreenRows& screen, int row, int column, std::string_view text) {
  std::string& line = screen[static_cast<size_t>(row - 1)];
  const auto at = static_cast<size_t>(column - 1);
  std::vector<std::string> cells = CodePoints(line);
  std::vector<std::string> added = CodePoints(text);
  size_t needed = at + added.size();
  if (cells.size() < needed) cells.resize(needed, " ");
  for (size_t i = 0; i < added.size(); ++i) cells[at + i] = added[i];
  std::string joined;
  for (const std::string& cell : cells) joined += cell;
  // Trimming again keeps the row comparable with a captured one, even when the text put there ends
  // in spaces.
  line = RightTrimmed(joined);
}

ScreenRows TitledScreen(std::string_view fileName) {
  ScreenRows screen = BlankScreen();
  PutText(screen, 1, 1, ScreenTexts::Title(fileName, "═"));
  std::string rule;
  // The rule character takes several bytes in UTF-8, so the string constructor that repeats a
  // single char cannot build this.
  for (int i = 0; i < kScreenColumns; ++i) rule += "─";
  PutText(screen, 2, 1, rule);
  return screen;
}

ScreenRows ErrorScreenRows(ScreenRows screen) {
  for (const ScreenTexts::PlacedText& line : ScreenTexts::kErrorLines)
    PutText(screen, line.Row, line.Column, std::string(line.Text));
  return screen;
}

// Lines fill rows 3 to 23, and the marker in row 24 appears only below a full page. With 70 lines,
// page 4 starts at 3 * 21 + 1 = 64 and shows 7 lines without a marker. A page past the last line
// shows just the title and rule.
ScreenRows NumberedLinesPage(std::string_view fileName, int page, int lineCount) {
  constexpr int kLinesPerPage = 21;
  ScreenRows screen = TitledScreen(fileName);
  int first = (page - 1) * kLinesPerPage + 1;
  int last = std::min(first + kLinesPerPage - 1, lineCount);
  for (int line = first; line <= last; ++line) PutText(screen, line - first + 3, 1, " " + NumberedLine(line));
  if (last - first + 1 == kLinesPerPage) PutText(screen, 24, 1, ScreenTexts::Marker(page));
  return screen;
}

std::string ScreenText(const ScreenRows& screen) {
  std::string text = "\n";
  for (size_t row = 0; row < screen.size(); ++row) {
    char number[24];
    std::snprintf(number, sizeof number, "%02zu|", row + 1);
    text += number + screen[row] + "\n";
  }
  return text;
}

// --- Files ------------------------------------------------------------------

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat info;
  // A missing file gives the default state, so a file that vanishes compares as changed.
  if (stat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  state.size = info.st_size;
  state.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // Only regular files are read, since reading a FIFO can block and a device may never end.
  if (S_ISREG(info.st_mode)) state.contents = ReadWholeFile(path);
  return state;
}

void WriteFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string NumberedLine(int number) {
  char text[32];
  // Numbers up to 99 take two digits, so these lines are all 17 bytes, or 19 with the CR LF that
  // NumberedLines adds, and page offsets can be worked out: 21 lines take 399 bytes.
  std::snprintf(text, sizeof text, "Ligne %02d du texte", number);
  return text;
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += NumberedLine(i) + "\r\n";
  return text;
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// exec puts the viewer in the place of bash, so the recorded pid and status are its own. The
// arguments are left unquoted so that they can carry redirections such as "readme.txt >&-".
// Callers quote what the shell must not interpret.
std::string ExecParcourt(const std::string& arguments) {
  return "exec " + ShellQuoted(PARCOURT_BINARY) + " " + arguments;
}

// --- Checks -----------------------------------------------------------------

::testing::AssertionResult ShowsScreen(TmuxSession& tmux, const ScreenRows& expected,
                                       std::chrono::milliseconds deadline) {
  // Keeps the last capture for the failure message. Success means the screen matched at one poll,
  // not that it stays so.
  ScreenRows shown;
  bool same = tmux.WaitForScreen(
      [&](const ScreenRows& screen) {
        shown = screen;
        return screen == expected;
      },
      deadline);
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the pane shows:" << ScreenText(shown) << "expected:" << ScreenText(expected);
}

::testing::AssertionResult ShowsCursor(TmuxSession& tmux, CursorState expected, std::chrono::milliseconds deadline) {
  CursorState shown;
  if (TmuxSession::WaitFor(
          [&] {
            shown = tmux.Cursor();
            return shown == expected;
          },
          deadline)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "cursor at column " << shown.x << ", row " << shown.y
                                       << (shown.visible ? ", shown" : ", hidden") << "; expected column " << expected.x
                                       << ", row " << expected.y << (expected.visible ? ", shown" : ", hidden")
                                       << " (0-based)";
}

::testing::AssertionResult EndsCleanly(TmuxSession& tmux, std::chrono::milliseconds deadline) {
  // The exit comes first, because the status and the settings after the run are recorded only
  // then.
  if (!tmux.WaitForExit(deadline)) {
    return ::testing::AssertionFailure() << "the command did not end; the pane shows:" << ScreenText(tmux.Capture());
  }
  if (tmux.ExitStatus() != 0) {
    return ::testing::AssertionFailure() << "exit status " << tmux.ExitStatus();
  }
  // Without the test for empty, two settings files that were never written would compare as equal.
  if (tmux.SttyBefore().empty() || tmux.SttyAfter() != tmux.SttyBefore()) {
    return ::testing::AssertionFailure() << "terminal settings before: " << tmux.SttyBefore()
                                         << "\nafter: " << tmux.SttyAfter();
  }
  // The status file and the pane's output reach the test by separate ways, so tmux may show the
  // cursor a little after the exit is seen.
  if (!TmuxSession::WaitFor([&] { return tmux.Cursor().visible; }, deadline)) {
    return ::testing::AssertionFailure() << "the cursor is still hidden";
  }
  return ::testing::AssertionSuccess();
}

std::string SttyOf(const std::string& ttyPath) {
  // The terminal is named with -F because RunCapturing gives its child /dev/null as standard
  // input. The -g form is the one the recorded settings have, so the strings can be compared.
  return TrimmedLine(RunCapturing({"stty", "-g", "-F", ttyPath}, nullptr));
}
