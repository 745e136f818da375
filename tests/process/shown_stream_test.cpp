// The real program on a pseudo-terminal showing a stream rather than a
// stored file (a pipe, or the very terminal it draws on) while its keys come
// from a pipe or another device: the end of the keys is met while a read of
// the file waits, and the terminal's answers stay out of the file's text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty_session.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
constexpr std::string_view kCursorReportOneCell = "\x1b[2;2R";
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
  PtySession terminal(PARCOURT_BINARY, {"/dev/tty"}, {.StdinPath = keys.Path(), .StdinReadOnly = true});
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

}  // namespace
