// The real program on a pseudo-terminal showing a stream rather than a
// stored file (a pipe, or the very terminal it draws on) while its keys come
// from a pipe or another device: the end of the keys is met while a read of
// the file waits, the terminal's answers stay out of the file's text, and
// the keys' own pipe is refused as the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/escape_codes.h"
#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_texts.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

using namespace std::chrono_literals;

using escape_codes::kDeviceAttributesQuery;
const std::string kCursorReportOneCell = escape_codes::CursorPositionAnswer(2, 2);
constexpr std::string_view kDeviceAttributes = "\x1b[?1;2c";

// The name by which another process opens the pipe end fd of this one.
std::string NameOfOwnDescriptor(int fd) { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd); }

// A pipe the test writes and keeps silent: the program's reads of it wait.
class SilentPipe {
 public:
  explicit SilentPipe(std::string_view first) {
    if (pipe2(ends_, O_CLOEXEC) == 0) WriteAll(ends_[1], first);
  }
  ~SilentPipe() {
    for (int fd : ends_)
      if (fd >= 0) close(fd);
  }
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;
  std::string Name() const { return NameOfOwnDescriptor(ends_[0]); }
  void Write(std::string_view bytes) const { WriteAll(ends_[1], bytes); }

 private:
  int ends_[2] = {-1, -1};
};

// A FIFO whose only writer is the test: the program, given it as standard
// input for reading only, meets its end when the test closes it.
class KeysFifo {
 public:
  explicit KeysFifo(const TemporaryTree& tree) : path_(tree.Path("touches")) { mkfifo(path_.c_str(), 0600); }
  ~KeysFifo() { Close(); }
  KeysFifo(const KeysFifo&) = delete;
  KeysFifo& operator=(const KeysFifo&) = delete;
  const std::string& Path() const { return path_; }
  // Opens the writer once the program has the FIFO open for reading.
  bool Connect() {
    return PollUntil(
        [&] {
          writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return writer_ >= 0;
        },
        10s);
  }
  void Write(std::string_view bytes) { WriteAll(writer_, bytes); }
  void Close() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }

 private:
  std::string path_;
  int writer_ = -1;
};

bool WaitUntilShown(PtySession& terminal, std::string_view part) {
  return terminal.WaitUntil([&] { return terminal.Shown().find(part) != std::string::npos; });
}

// The program is idle: all it wrote read here, asleep in poll.
bool WaitUntilAsleep(PtySession& terminal) {
  return terminal.WaitUntil([&] { return terminal.Ended() || AsleepInPoll(terminal.Job()); }) && !terminal.Ended();
}

// The rows the run left on the screen, read through the terminal model.
std::vector<std::string> FinalRows(const PtySession& terminal) {
  const terminal_model::TerminalModel screen = terminal_model::ReadScreen(terminal.Shown());
  EXPECT_EQ(screen.Failure, "");
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(terminal_model::RowText(screen, row));
  return rows;
}

bool ShowsTheErrorScreen(const std::vector<std::string>& rows) {
  for (const ScreenTexts::PlacedText& line : ScreenTexts::kErrorLines) {
    const std::string indent(static_cast<std::size_t>(line.Column - 1), ' ');
    if (rows[static_cast<std::size_t>(line.Row - 1)] != indent + std::string(line.Text)) return false;
  }
  return true;
}

// The keys end while a read of a silent pipe waits: the program ends at
// once, with what the pipe gave shown and the terminal given back.
TEST(ShownStreamTest, TheKeysEndingWhileAReadOfTheFileWaitsEndTheProgram) {
  for (const bool keysFromNull : {true, false}) {
    SCOPED_TRACE(keysFromNull ? "keys from the null device" : "keys from a pipe that ends");
    TemporaryTree tree;
    const SilentPipe file("abc");
    KeysFifo keys(tree);
    PtySession terminal(PARCOURT_BINARY, {file.Name()},
                        {.StdinPath = keysFromNull ? "/dev/null" : keys.Path(), .StdinReadOnly = true});
    ASSERT_TRUE(terminal.Started());
    if (!keysFromNull) {
      ASSERT_TRUE(keys.Connect());
      ASSERT_TRUE(terminal.WaitUntil([&] { return terminal_model::ScreenRows(terminal.Shown())[2] == " abc"; }));
      ASSERT_TRUE(WaitUntilAsleep(terminal));
      keys.Close();
    }
    EXPECT_EQ(terminal.ExitStatus(), 0);
    EXPECT_EQ(FinalRows(terminal)[2], " abc");
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
  }
}

// The terminal drawn on is the file, keys come from a pipe: the terminal's
// answers to the start-up queries go to the answer reader, and what is
// typed there afterwards is the file's text. The keys' end ends the run.
TEST(ShownStreamTest, TheTerminalsAnswersAreNeverTheFilesText) {
  TemporaryTree tree;
  KeysFifo keys(tree);
  PtySession terminal(PARCOURT_BINARY, {"/dev/tty"},
                      {.StdinPath = keys.Path(), .StdinReadOnly = true, .AnswerQueries = false});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(keys.Connect());
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery)) << ::testing::PrintToString(terminal.Shown());
  terminal.Type(std::string(kCursorReportOneCell) + std::string(kDeviceAttributes));
  terminal.Type("hello");
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal_model::ScreenRows(terminal.Shown())[2] == " hello"; }))
      << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
  ASSERT_TRUE(WaitUntilAsleep(terminal));
  keys.Close();
  EXPECT_EQ(terminal.ExitStatus(), 0);
  const std::vector<std::string> rows = FinalRows(terminal);
  EXPECT_EQ(rows[2], " hello");
  // No row holds a piece of an answer.
  for (const std::string& row : rows) EXPECT_EQ(row.find(";2"), std::string::npos) << row;
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
  EXPECT_EQ(terminal.UnreadInput(), 0);
}

// The terminal drawn on is the file, and it never answers the start-up
// queries: once the wait for its answers is over, what is typed there is
// the file's text.
TEST(ShownStreamTest, WhatIsTypedOnASilentTerminalIsTheFilesTextAfterTheAnswersWait) {
  TemporaryTree tree;
  KeysFifo keys(tree);
  PtySession terminal(PARCOURT_BINARY, {"/dev/tty"},
                      {.StdinPath = keys.Path(), .StdinReadOnly = true, .AnswerQueries = false});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(keys.Connect());
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery)) << ::testing::PrintToString(terminal.Shown());
  // The answers' wait is over: the read of the file waits with no deadline.
  ASSERT_TRUE(terminal.WaitUntil([&] { return AsleepInPollWithoutDeadline(terminal.Job()); }));
  terminal.Type("hello");
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal_model::ScreenRows(terminal.Shown())[2] == " hello"; }))
      << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
  ASSERT_TRUE(WaitUntilAsleep(terminal));
  keys.Close();
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_EQ(FinalRows(terminal)[2], " hello");
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

// The keys' own pipe or FIFO as the file, by each of its names: the error
// screen, which the first key ends.
TEST(ShownStreamTest, TheKeysOwnPipeAsTheFileShowsTheErrorScreen) {
  TemporaryTree tree;
  const std::string fifo = tree.Path("notes");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const SilentPipe keysPipe("notes\r\n");
  struct Case {
    const char* label;
    std::string keys;
    std::string name;
  };
  const Case cases[] = {
      {"a pipe as /dev/stdin", keysPipe.Name(), "/dev/stdin"},
      {"a FIFO as /dev/stdin", fifo, "/dev/stdin"},
      {"a FIFO as /proc/self/fd/0", fifo, "/proc/self/fd/0"},
      {"a FIFO as /dev/fd/0", fifo, "/dev/fd/0"},
      {"a FIFO by its own path", fifo, fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Keys wait in the FIFO, as a writer that came first leaves them.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    WriteAll(writer, "notes\r\n");
    PtySession terminal(PARCOURT_BINARY, {c.name}, {.StdinPath = c.keys});
    ASSERT_TRUE(terminal.Started());
    EXPECT_EQ(terminal.ExitStatus(), 0);
    close(writer);
    EXPECT_TRUE(ShowsTheErrorScreen(FinalRows(terminal))) << ::testing::PrintToString(FinalRows(terminal));
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
  }
}

// A stored file that keys are read from too is shown: each open reads at
// its own offset, so its first bytes are both the page and the keys.
TEST(ShownStreamTest, AStoredFileThatIsAlsoTheKeysIsShown) {
  for (const char* name : {"notes.txt", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    TemporaryTree tree;
    const std::string notes = tree.Write("notes.txt", "abc\r\n");
    PtySession terminal(PARCOURT_BINARY, {name}, {.StdinPath = notes, .WorkingDirectory = tree.Root});
    ASSERT_TRUE(terminal.Started());
    // Two keys: the end wait's, then the banner's.
    EXPECT_EQ(terminal.ExitStatus(), 0);
    const std::vector<std::string> rows = FinalRows(terminal);
    EXPECT_EQ(rows[2], " abc") << ::testing::PrintToString(rows);
    EXPECT_NE(rows[5].find(ScreenTexts::Banner(std::string(name) == "notes.txt" ? "NOTES.TXT" : "/DEV/STDIN")),
              std::string::npos)
        << ::testing::PrintToString(rows);
    EXPECT_EQ(ReadWholeFile(notes), "abc\r\n");
  }
}

// Keys from a pipe, the terminal silent, its answers still due: a byte of
// the shown pipe that comes together with an Esc key is read and shown
// before the Esc ends the run. Only the terminal itself waits for its
// answers; any other file is read as soon as it has a byte.
TEST(ShownStreamTest, AByteOfTheFileIsReadWhileTheTerminalsAnswersAreDue) {
  const SilentPipe file("abc");
  const SilentPipe keys("");
  PtySession terminal(PARCOURT_BINARY, {file.Name()},
                      {.StdinPath = keys.Name(), .StdinReadOnly = true, .AnswerQueries = false});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal_model::ScreenRows(terminal.Shown())[2] == " abc"; }));
  ASSERT_TRUE(WaitUntilAsleep(terminal));
  file.Write("d");
  keys.Write(escape_codes::kEsc);
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_EQ(FinalRows(terminal)[2], " abcd") << ::testing::PrintToString(FinalRows(terminal));
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

// Standard input closed at start-up and the descriptors limited to four
// (standard output and error, the terminal's own open, one more), so that
// no signal pipe can be made: the shown pipe is opened as descriptor 0, the
// number of the closed keys. It is shown, never taken for the keys' own
// pipe, and the closed keys end the run. (The shell's own redirections save
// descriptors above the limit: it closes them for good before the limit.)
TEST(ShownStreamTest, APipeOpenedWhereTheClosedKeysWereIsShown) {
  const SilentPipe file("abc");
  PtySession terminal("/bin/sh",
                      {"-c", "exec 0<&- 3>&-; ulimit -n 4 && exec \"$0\" \"$1\"", PARCOURT_BINARY, file.Name()});
  ASSERT_TRUE(terminal.Started());
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_EQ(FinalRows(terminal)[2], " abc") << ::testing::PrintToString(FinalRows(terminal));
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

// A key typed while a read of a silent pipe waits, then the window
// resized, or a continue (whoever had the terminal meanwhile may have drawn
// on it): the page is drawn again whole at once, though the key changed
// nothing on the screen.
TEST(ShownStreamTest, AResizeOrAContinueWhileAReadWaitsRedrawsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> act;
  };
  const Case cases[] = {
      {"resized", [](PtySession& terminal) { terminal.Resize(20, 60); }},
      {"continued", [](PtySession& terminal) { terminal.Signal(SIGCONT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SilentPipe file("abc");
    PtySession terminal(PARCOURT_BINARY, {file.Name()});
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal_model::ScreenRows(terminal.Shown())[2] == " abc"; }));
    ASSERT_TRUE(WaitUntilAsleep(terminal));
    terminal.Type("a");
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.UnreadInput() == 0; }));
    ASSERT_TRUE(WaitUntilAsleep(terminal));
    const std::size_t before = terminal.Shown().size();
    c.act(terminal);
    EXPECT_TRUE(terminal.WaitUntil([&] {
      return terminal.Shown().find(escape_codes::kEraseScreen, before) != std::string::npos;
    })) << ::testing::PrintToString(terminal.Shown().substr(before));
    terminal.Type(escape_codes::kEsc);
    EXPECT_EQ(terminal.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
  }
}

// Keys from a pipe, and the terminal's answer that it draws ambiguous glyphs
// two cells wide coming while a read of a silent pipe waits: the page is
// drawn again whole at once, in one-cell look-alikes, not only once the read
// is over. The keys' end ends the run.
TEST(ShownStreamTest, AWideAnswerWhileAReadWaitsRedrawsAtOnce) {
  TemporaryTree tree;
  KeysFifo keys(tree);
  const SilentPipe file("abc");
  PtySession terminal(PARCOURT_BINARY, {file.Name()},
                      {.StdinPath = keys.Path(), .StdinReadOnly = true, .AnswerQueries = false});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(keys.Connect());
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery)) << ::testing::PrintToString(terminal.Shown());
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal_model::ScreenRows(terminal.Shown())[2] == " abc"; }));
  ASSERT_TRUE(WaitUntilAsleep(terminal));
  const std::size_t before = terminal.Shown().size();
  terminal.Type(escape_codes::CursorPositionAnswer(2, 3) + std::string(kDeviceAttributes));
  EXPECT_TRUE(terminal.WaitUntil([&] {
    return terminal.Shown().find(escape_codes::kEraseScreen, before) != std::string::npos;
  })) << ::testing::PrintToString(terminal.Shown().substr(before));
  keys.Close();
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

// The descriptors limited to four (standard input, output and error on the
// terminal, and the terminal's own open), so that no signal pipe can be
// made, nor the file opened: the error screen, which a key typed on the
// terminal still ends.
TEST(ShownStreamTest, WithNoSignalPipeAKeyTypedStillEndsTheErrorScreen) {
  TemporaryTree tree;
  const std::string notes = tree.Write("notes.txt", "abc\r\n");
  PtySession terminal("/bin/sh", {"-c", "exec 3>&-; ulimit -n 4 && exec \"$0\" \"$1\"", PARCOURT_BINARY, notes});
  ASSERT_TRUE(terminal.Started());
  // Asleep once the error screen is up: in its wait for a key.
  EXPECT_TRUE(terminal.WaitUntil([&] { return ShowsTheErrorScreen(FinalRows(terminal)); }))
      << ::testing::PrintToString(FinalRows(terminal));
  ASSERT_TRUE(WaitUntilAsleep(terminal));
  EXPECT_EQ(terminal.ExitStatusTypingKeys("x"), 0);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
}

}  // namespace
