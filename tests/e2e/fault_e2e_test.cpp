// The viewer under faults and hostile input, in an 80x25 tmux pane: it keeps
// working, ends with status 0, gives the terminal back, changes no file, and
// no byte of a file acts on the terminal.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/escape_codes.h"
#include "tests/support/screen_texts.h"
#include "tests/support/side_by_side.h"
#include "tests/support/temporary.h"

namespace {

constexpr int kLines = 70;
constexpr std::string_view kEraseDisplay = escape_codes::kEraseScreen;

std::string Parcourt() { return ShellQuoted(PARCOURT_BINARY); }

// Neither the pane's title nor tmux's paste buffers changed.
::testing::AssertionResult TerminalUntouched(TmuxSession& tmux) {
  if (tmux.PaneTitle() != "parcourt-e2e") {
    return ::testing::AssertionFailure() << "pane title changed to " << tmux.PaneTitle();
  }
  if (!tmux.BufferList().empty()) {
    return ::testing::AssertionFailure() << "paste buffers were set: " << tmux.BufferList();
  }
  return ::testing::AssertionSuccess();
}

class FaultEndToEnd : public ::testing::Test {
 protected:
  // Starts parcourt on a file of numbered lines and waits for its first page.
  void StartOnNumberedLines(const std::string& commandTail = "readme.txt") {
    WriteFile(path_, NumberedLines(kLines));
    before_ = StateOf(path_);
    tmux_.Start(ExecParcourt(commandTail));
    ASSERT_TRUE(ShowsScreen(tmux_, Page(1)));
  }
  ScreenRows Page(int page) { return NumberedLinesPage("README.TXT", page, kLines); }

  TmuxSession tmux_;
  std::string path_ = tmux_.InWorkDir("readme.txt");
  FileState before_;
};

// --- The shown file changed by another program --------------------------------

struct FileChange {
  const char* name;
  std::function<void(const std::string& path)> change;
  // The page shown after the key that follows the change.
  std::function<ScreenRows()> nextPage;
};

ScreenRows PageOfZ() {
  ScreenRows screen = TitledScreen("README.TXT");
  for (int row = 3; row <= 23; ++row) PutText(screen, row, 1, std::string(80, 'Z'));
  PutText(screen, 24, 1, ScreenTexts::Marker(2));
  return screen;
}

ScreenRows OldPage2() { return NumberedLinesPage("README.TXT", 2, kLines); }

void RewriteInPlace(const std::string& path, const std::string& contents) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  close(fd);
}

TEST_F(FaultEndToEnd, ShownFileChangedWhileShown) {
  const FileChange changes[] = {
      // Page 1 consumed 398 bytes; the next read is past the new end.
      {"TruncatedBelowTheNextPage", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 100), 0); },
       [] { return TitledScreen("README.TXT"); }},
      {"RewrittenInPlace", [](const std::string& path) { RewriteInPlace(path, std::string(3000, 'Z')); }, PageOfZ},
      // The open file lives on under its old contents.
      {"Deleted", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, OldPage2},
      {"ReplacedByRename",
       [](const std::string& path) {
         WriteFile(path + ".new", std::string(3000, 'Z'));
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
       },
       OldPage2},
  };
  RunSideBySide(changes, [](const FileChange& change) {
    SCOPED_TRACE(change.name);
    TmuxSession tmux;
    std::string path = tmux.InWorkDir("readme.txt");
    WriteFile(path, NumberedLines(kLines));
    tmux.Start(ExecParcourt("readme.txt"));
    ASSERT_TRUE(ShowsScreen(tmux, NumberedLinesPage("README.TXT", 1, kLines)));

    change.change(path);
    FileState changed = StateOf(path);
    tmux.SendKeys("Space");
    EXPECT_TRUE(ShowsScreen(tmux, change.nextPage()));
    tmux.SendKeys("Escape");
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_EQ(StateOf(path), changed) << "the program changed the file";
  });
}

// --- Devices that never end ---------------------------------------------------

TEST_F(FaultEndToEnd, EndlessDevicesKeepGivingPagesUntilEscape) {
  struct Device {
    const char* name;
    const char* path;
    const char* fileName;
    bool blankPages;
  };
  const Device devices[] = {
      {"DevZero", "/dev/zero", "/DEV/ZERO", true},
      {"DevUrandom", "/dev/urandom", "/DEV/URANDOM", false},
  };
  RunSideBySide(devices, [](const Device& device) {
    SCOPED_TRACE(device.name);
    TmuxSession tmux;
    tmux.Start(ExecParcourt(device.path));
    ScreenRows titled = TitledScreen(device.fileName);
    for (int page = 1; page <= 3; ++page) {
      const std::string marker = ScreenTexts::Marker(page);
      if (device.blankPages) {
        ScreenRows expected = titled;
        PutText(expected, 24, 1, marker);
        EXPECT_TRUE(ShowsScreen(tmux, expected));
      } else {
        // Random bytes show as glyphs below an intact title and rule.
        EXPECT_TRUE(tmux.WaitForScreen([&](const ScreenRows& screen) {
          return screen[0] == titled[0] && screen[1] == titled[1] && screen[23] == marker && screen[24].empty();
        })) << ScreenText(tmux.Capture());
      }
      tmux.SendKeys(page < 3 ? "Space" : "Escape");
    }
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_TRUE(ShowsScreen(tmux, titled));
    EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 2, true})));
    EXPECT_TRUE(TerminalUntouched(tmux));
  });
}

// --- Reads that wait -----------------------------------------------------------

// A FIFO made in the pane's directory, with a writer held open by the test,
// so that the program's reads wait instead of meeting the end.
class HeldFifo {
 public:
  explicit HeldFifo(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0600) == 0) writer_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~HeldFifo() {
    if (writer_ >= 0) close(writer_);
    unlink(path_.c_str());
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  bool Ready() const { return writer_ >= 0; }
  bool Write(std::string_view bytes) {
    return write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  std::string path_;
  int writer_ = -1;
};

constexpr std::string_view kEscKey = "\x1b";

// Nothing to read yet: the title and rule are shown while the read waits,
// and an Esc typed then ends the program as at a page wait, with the cursor
// at column 1 of its row.
TEST(ReadThatWaits, ShowsTheScreenAndEndsOnEscape) {
  struct Case {
    const char* name;
    const char* commandTail;
    const char* fileName;
    bool keysRedirected;  // the keys come from a pipe, not the terminal
  };
  const Case cases[] = {
      {"FIFO whose writer never writes", "flux", "FLUX", false},
      {"a new pseudo-terminal", "/dev/ptmx", "/DEV/PTMX", false},
      {"FIFO, keys redirected from a pipe", "flux", "FLUX", true},
  };
  RunSideBySide(cases, [](const Case& c) {
    SCOPED_TRACE(c.name);
    TmuxSession tmux;
    HeldFifo file(tmux.InWorkDir("flux"));
    HeldFifo keys(tmux.InWorkDir("touches"));
    ASSERT_TRUE(file.Ready() && keys.Ready());
    tmux.Start(ExecParcourt(c.commandTail) + (c.keysRedirected ? " < touches" : ""));
    const ScreenRows titled = TitledScreen(c.fileName);
    ASSERT_TRUE(ShowsScreen(tmux, titled));
    EXPECT_FALSE(tmux.Cursor().visible);
    if (c.keysRedirected)
      ASSERT_TRUE(keys.Write(kEscKey));
    else
      tmux.SendKeys("Escape");
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_TRUE(ShowsScreen(tmux, titled));
    EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 2, true})));
  });
}

// A writer that sends a few lines at a time: each part of the page shows as
// it comes, and a key typed while the read waits is kept for the page wait.
TEST(ReadThatWaits, SlowWriterShowsEachPartAndKeysStayQueued) {
  RunSideBySide(std::array{false, true}, [](bool keysRedirected) {
    SCOPED_TRACE(keysRedirected ? "keys redirected from a pipe" : "keys from the terminal");
    TmuxSession tmux;
    HeldFifo file(tmux.InWorkDir("flux"));
    HeldFifo keys(tmux.InWorkDir("touches"));
    ASSERT_TRUE(file.Ready() && keys.Ready());
    const auto type = [&](const std::string& keyName, std::string_view bytes) {
      if (keysRedirected)
        EXPECT_TRUE(keys.Write(bytes));
      else
        tmux.SendKeys(keyName);
    };
    tmux.Start(ExecParcourt("flux") + (keysRedirected ? " < touches" : ""));
    constexpr int kLinesSent = 30;
    const std::string lines = NumberedLines(kLinesSent);
    const std::size_t firstThree = NumberedLines(3).size();
    ASSERT_TRUE(ShowsScreen(tmux, TitledScreen("FLUX")));
    ASSERT_TRUE(file.Write(std::string_view(lines).substr(0, firstThree)));
    ASSERT_TRUE(ShowsScreen(tmux, NumberedLinesPage("FLUX", 1, 3)));
    type("x", "x");
    ASSERT_TRUE(file.Write(std::string_view(lines).substr(firstThree)));
    // Page 1 filled, its wait took the x, and page 2 shows what came after.
    ASSERT_TRUE(ShowsScreen(tmux, NumberedLinesPage("FLUX", 2, kLinesSent)));
    type("Escape", kEscKey);
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_TRUE(ShowsScreen(tmux, NumberedLinesPage("FLUX", 2, kLinesSent)));
    EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 11, true})));
  });
}

// A FIFO that no writer has opened yet: its read waits for the first one
// as for a byte, and it ends only once that writer has left, as a reader
// that blocks in its open sees it. A key other than Esc typed meanwhile
// stays queued; an Esc ends the program.
TEST(ReadThatWaits, AFifoOpenedBeforeItsWriterWaitsForIt) {
  RunSideBySide(std::array{false, true}, [](bool writerComes) {
    SCOPED_TRACE(writerComes ? "the writer comes after the open" : "no writer ever comes");
    TmuxSession tmux;
    const std::string fifo = tmux.InWorkDir("flux");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tmux.Start(ExecParcourt("flux"));
    const ScreenRows titled = TitledScreen("FLUX");
    ASSERT_TRUE(ShowsScreen(tmux, titled));
    if (!writerComes) {
      tmux.SendKeys("x");
      tmux.SendKeys("Escape");
      EXPECT_TRUE(EndsCleanly(tmux));
      EXPECT_TRUE(ShowsScreen(tmux, titled));
      EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 2, true})));
      return;
    }
    // Its open succeeds once the program has the FIFO open for reading.
    int writer = -1;
    ASSERT_TRUE(TmuxSession::WaitFor([&] {
      writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return writer >= 0;
    }));
    const std::string lines = NumberedLines(3);
    EXPECT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(writer);
    const ScreenRows page = NumberedLinesPage("FLUX", 1, 3);
    ASSERT_TRUE(ShowsScreen(tmux, page));
    // The writer has left: the end wait, then the banner.
    tmux.SendKeys("x");
    EXPECT_TRUE(tmux.WaitForScreen([](const ScreenRows& screen) {
      return screen[7] == std::string(33, ' ') + ScreenTexts::Banner("FLUX");
    })) << ScreenText(tmux.Capture());
    tmux.SendKeys("x");
    EXPECT_TRUE(EndsCleanly(tmux));
  });
}

// --- Names that cannot be shown -------------------------------------------------

int OwnerOf(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return -1;
  char line[256];
  int uid = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Uid: %d", &uid) == 1) break;
  }
  std::fclose(status);
  return uid;
}

// Root reads anything: the program as an unprivileged user, on arguments.
std::string UnprivilegedParcourt(const std::string& arguments) {
  return "exec setpriv --reuid=65534 --regid=65534 --clear-groups " + Parcourt() + " " + arguments;
}

TEST_F(FaultEndToEnd, DirectoryShowsTheErrorScreen) {
  std::filesystem::create_directory(tmux_.InWorkDir("dossier"));
  tmux_.Start(ExecParcourt("dossier"));
  EXPECT_TRUE(ShowsScreen(tmux_, ErrorScreenRows(BlankScreen())));
  tmux_.SendKeys("Enter");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_TRUE(std::filesystem::is_empty(tmux_.InWorkDir("dossier")));
}

TEST_F(FaultEndToEnd, UnreadableFileShowsTheErrorScreen) {
  std::string secret = tmux_.InWorkDir("secret.txt");
  WriteFile(secret, NumberedLines(3));
  ASSERT_EQ(chmod(secret.c_str(), 0), 0);
  FileState before = StateOf(secret);
  tmux_.Start(UnprivilegedParcourt("secret.txt"));
  EXPECT_TRUE(ShowsScreen(tmux_, ErrorScreenRows(BlankScreen())));
  ASSERT_EQ(OwnerOf(tmux_.ProgramPid()), 65534) << "the program did not run unprivileged";
  tmux_.SendKeys("a");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_EQ(StateOf(secret), before);
}

// A directory its user may search but not list, as home directories often are.
TEST_F(FaultEndToEnd, AFileInADirectoryThatCannotBeListedIsShown) {
  const std::string directory = tmux_.InWorkDir("d");
  if (!OthersCanReach(directory)) GTEST_SKIP() << "the unprivileged user cannot pass a folder above " << directory;
  std::filesystem::create_directory(directory);
  const std::string notes = directory + "/notes.txt";
  WriteFile(notes, NumberedLines(kLines));
  ASSERT_EQ(chmod(directory.c_str(), 0711), 0);
  FileState before = StateOf(notes);
  tmux_.Start(UnprivilegedParcourt("d/notes.txt"));
  EXPECT_TRUE(ShowsScreen(tmux_, NumberedLinesPage("D/NOTES.TXT", 1, kLines)));
  ASSERT_EQ(OwnerOf(tmux_.ProgramPid()), 65534) << "the program did not run unprivileged";
  tmux_.SendKeys("Escape");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_EQ(StateOf(notes), before);
  EXPECT_FALSE(std::filesystem::exists(directory + "/NOTES.TXT"));
}

// --- Standard streams closed or broken -----------------------------------------

TEST_F(FaultEndToEnd, ClosedOrBrokenStandardStreams) {
  struct Streams {
    const char* name;
    std::string commandLine;
    bool pressEscape;  // at the first page wait
    CursorState finalCursor;
  };
  const Streams cases[] = {
      {"StandardOutputClosed", ExecParcourt("readme.txt >&-"), true, {0, 2, true}},
      {"StandardOutputAClosedPipe", Parcourt() + " readme.txt | true", true, {0, 2, true}},
      // Keys come from the closed descriptor, whose first read ends the run.
      {"StandardInputClosed", ExecParcourt("readme.txt <&-"), false, {0, 24, true}},
  };
  RunSideBySide(cases, [](const Streams& streams) {
    SCOPED_TRACE(streams.name);
    TmuxSession tmux;
    std::string path = tmux.InWorkDir("readme.txt");
    WriteFile(path, NumberedLines(kLines));
    FileState before = StateOf(path);
    tmux.Start(streams.commandLine);
    ScreenRows page1 = NumberedLinesPage("README.TXT", 1, kLines);
    if (streams.pressEscape) {
      EXPECT_TRUE(ShowsScreen(tmux, page1));
      tmux.SendKeys("Escape");
    }
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_TRUE(ShowsScreen(tmux, streams.pressEscape ? TitledScreen("README.TXT") : page1));
    EXPECT_TRUE(ShowsCursor(tmux, streams.finalCursor));
    EXPECT_EQ(StateOf(path), before);
  });
}

// --- Signals ------------------------------------------------------------------

TEST_F(FaultEndToEnd, ResizeStormWhilePagingEndsWithTheRightScreen) {
  StartOnNumberedLines();
  pid_t pid = tmux_.ProgramPid();
  ASSERT_GT(pid, 0);
  for (int round = 0; round < 10; ++round) {
    tmux_.ResizeWindow(100, 30);
    tmux_.ResizeWindow(60, 20);
    tmux_.ResizeWindow(80, 25);
    for (int i = 0; i < 10; ++i) kill(pid, SIGWINCH);
  }
  EXPECT_EQ(tmux_.Tmux({"display-message", "-p", "-t", "e2e", "#{pane_width}x#{pane_height}"}), "80x25\n");
  EXPECT_TRUE(ShowsScreen(tmux_, Page(1)));
  tmux_.SendKeys("Space");
  EXPECT_TRUE(ShowsScreen(tmux_, Page(2)));
  tmux_.SendKeys("Escape");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_EQ(StateOf(path_), before_);
}

// Stopped, the terminal is the user's again; continued, the program takes it
// back, redraws what another program wrote over it, and reads keys.
TEST_F(FaultEndToEnd, StopAndContinueGiveTheTerminalBackAndRedraw) {
  StartOnNumberedLines();
  pid_t pid = tmux_.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return ProcessState(pid) == 'T'; })) << "the program did not stop";
  EXPECT_EQ(SttyOf(tmux_.PaneTty()), tmux_.SttyBefore());
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return tmux_.Cursor().visible; })) << "the cursor stays hidden";

  int tty = open(tmux_.PaneTty().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(tty, 0);
  std::string scribble = std::string(kEraseDisplay) + "written while stopped";
  ASSERT_EQ(write(tty, scribble.data(), scribble.size()), static_cast<ssize_t>(scribble.size()));
  close(tty);
  ASSERT_TRUE(tmux_.WaitForScreen([&](const ScreenRows& screen) { return screen != Page(1); }));

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_TRUE(ShowsScreen(tmux_, Page(1)));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return !tmux_.Cursor().visible; })) << "the cursor shows again";
  EXPECT_NE(SttyOf(tmux_.PaneTty()), tmux_.SttyBefore()) << "raw mode not set again";
  tmux_.SendKeys("Space");
  EXPECT_TRUE(ShowsScreen(tmux_, Page(2)));
  tmux_.SendKeys("Escape");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_EQ(StateOf(path_), before_);
}

TEST_F(FaultEndToEnd, TerminationSignalsEndWithTheScreenKept) {
  RunSideBySide(std::array{SIGTERM, SIGHUP, SIGINT, SIGQUIT}, [](int signal) {
    SCOPED_TRACE(strsignal(signal));
    TmuxSession tmux;
    std::string path = tmux.InWorkDir("readme.txt");
    WriteFile(path, NumberedLines(kLines));
    FileState before = StateOf(path);
    tmux.Start(ExecParcourt("readme.txt"));
    ScreenRows page1 = NumberedLinesPage("README.TXT", 1, kLines);
    ASSERT_TRUE(ShowsScreen(tmux, page1));
    ASSERT_EQ(kill(tmux.ProgramPid(), signal), 0);
    EXPECT_TRUE(EndsCleanly(tmux));
    EXPECT_TRUE(ShowsScreen(tmux, page1));
    EXPECT_TRUE(ShowsCursor(tmux, (CursorState{0, 24, true})));
    EXPECT_EQ(StateOf(path), before);
  });
}

// The terminal itself goes away: the job gets the hang-up a login shell
// passes on, and the wrapper records how it ended.
TEST_F(FaultEndToEnd, KilledPaneEndsWithStatusZero) {
  StartOnNumberedLines();
  pid_t pid = tmux_.ProgramPid();
  tmux_.KillPane();
  ASSERT_TRUE(tmux_.WaitForExit()) << "the program still runs";
  EXPECT_EQ(tmux_.ExitStatus(), 0);
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return kill(pid, 0) != 0; }));
  EXPECT_EQ(StateOf(path_), before_);
}

// --- Hostile files --------------------------------------------------------------

using escape_codes::kBell;
using escape_codes::kEsc;
using escape_codes::kStringTerminator;

TEST_F(FaultEndToEnd, EscapeSequencesInAFileShowAsGlyphsAndActOnNothing) {
  std::string esc(kEsc);
  std::string c1;
  for (int byte = 128; byte < 160; ++byte) c1 += static_cast<char>(byte);
  const std::vector<std::string> lines = {
      esc + "]52;c;cGFyY291cnQ=" + std::string(kBell),  // clipboard write
      esc + "]0;pirate" + std::string(kBell),           // window title
      esc + "]2;pirate" + std::string(kStringTerminator),
      esc + "[2J" + esc + "[H" + esc + "[31mRouge",      // clear, home, colour
      esc + "P+q544e" + std::string(kStringTerminator),  // DCS query
      esc + "Ptmux;" + esc + esc + "]52;c;eA==" + std::string(kBell) + std::string(kStringTerminator),
      c1,  // C1 controls, 8-bit
      "\x9d"
      "0;pirate\x9c",                                          // 8-bit OSC
      "\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x90\x28\xbc\xff\xfe",  // invalid UTF-8
      esc + "[?1049h" + esc + "[?25h" + esc + "c",             // alternate screen, cursor, reset
  };
  std::string contents;
  for (const std::string& line : lines) contents += line + "\r\n";
  std::string path = tmux_.InWorkDir("hostile.txt");
  WriteFile(path, contents);
  FileState before = StateOf(path);
  tmux_.Start(ExecParcourt("hostile.txt"));

  ScreenRows expected = TitledScreen("HOSTILE.TXT");
  for (size_t i = 0; i < lines.size(); ++i) PutText(expected, static_cast<int>(i) + 3, 1, " " + GlyphsOf(lines[i]));
  EXPECT_TRUE(ShowsScreen(tmux_, expected));
  EXPECT_FALSE(tmux_.Cursor().visible);
  EXPECT_TRUE(TerminalUntouched(tmux_));

  tmux_.SendKeys("Escape");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_TRUE(ShowsScreen(tmux_, expected));
  EXPECT_TRUE(TerminalUntouched(tmux_));
  EXPECT_EQ(StateOf(path), before);
}

TEST_F(FaultEndToEnd, EveryByteValueShowsItsGlyph) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  std::string path = tmux_.InWorkDir("octets.bin");
  WriteFile(path, bytes);
  FileState before = StateOf(path);
  tmux_.Start(ExecParcourt("octets.bin"));

  // Bytes 0 to 12 after the set-up space, then the CR; then 242 glyphs from
  // byte 14 wrap over 80 columns; then the space of the read past the end.
  std::string_view all(bytes);
  ScreenRows expected = TitledScreen("OCTETS.BIN");
  PutText(expected, 4, 1, GlyphsOf(all.substr(14, 80)));
  PutText(expected, 5, 1, GlyphsOf(all.substr(94, 80)));
  PutText(expected, 6, 1, GlyphsOf(all.substr(174, 80)));
  PutText(expected, 7, 1, GlyphsOf(all.substr(254, 2)));
  EXPECT_TRUE(ShowsScreen(tmux_, expected));
  EXPECT_TRUE(TerminalUntouched(tmux_));

  tmux_.SendKeys("Space");
  ScreenRows banner = expected;
  PutText(banner, 9, 31, ScreenTexts::Banner("OCTETS.BIN"));
  EXPECT_TRUE(ShowsScreen(tmux_, banner));
  tmux_.SendKeys("Space");
  EXPECT_TRUE(EndsCleanly(tmux_));
  EXPECT_TRUE(TerminalUntouched(tmux_));
  EXPECT_EQ(StateOf(path), before);
}

}  // namespace
