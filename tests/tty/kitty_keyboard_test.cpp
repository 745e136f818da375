// The kitty keyboard protocol on a pseudo-terminal: the test plays the
// terminal on the master side, the program's console and keyboard run in a
// child whose controlling terminal and standard input are the slave.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "console/run/keyboard.h"
#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "tests/support/io.h"
#include "tests/support/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuery = "\x1b[?u\x1b[c";
constexpr std::string_view kPush = "\x1b[>1u";
constexpr std::string_view kPop = "\x1b[<u";
constexpr std::string_view kKittyAnswer = "\x1b[?0u";
constexpr std::string_view kDeviceAttributes = "\x1b[?62c";
constexpr std::string_view kKittyEsc = "\x1b[27u";
constexpr std::string_view kEscKey = "\x1b";
constexpr auto kDeadline = std::chrono::seconds(5);

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The terminal's side: the master, and what the program wrote so far.
struct TerminalSide {
  int Master = -1;
  std::string Shown;

  // Reads until condition holds; false when the deadline passed first.
  bool ReadUntil(const std::function<bool()>& condition) { return ::ReadUntil(Master, Shown, condition, kDeadline); }
  bool ReadUntilShown(std::string_view part, std::size_t times = 1) {
    return ReadUntil([&] { return Count(Shown, part) >= times; });
  }
  // Everything written until the child has ended; its exit status.
  int ReadUntilEnd(pid_t child) {
    int status = -1;
    bool ended = false;
    ReadUntil([&] {
      if (ended) return true;
      ended = waitpid(child, &status, WNOHANG) == child;
      return false;
    });
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    // What is still buffered in the pty.
    fcntl(Master, F_SETFL, O_NONBLOCK);
    Shown += ReadAllFrom(Master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// In the child: a session whose controlling terminal is the pty, which is
// also standard input; standard output goes elsewhere.
void BecomeSessionWithKeysFromPty(const Pty& pty) {
  close(BecomeSessionOnPty(pty, true));
  static std::optional<Console> console;  // for the rest of the child's life
  console.emplace();
  OpenConsole();
  InstallKeySource(STDIN_FILENO);
}

// The next key with a key string; the answers read on the way give none.
std::string NextKey() {
  for (;;) {
    std::string key = ReadKey();
    if (!key.empty()) return key;
  }
}

class KittyTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    pty_ = OpenPty();
    ASSERT_FALSE(pty_.SlaveName.empty());
    terminal_.Master = pty_.Master;
    ASSERT_EQ(pipe(report_), 0);
  }
  void TearDown() override {
    for (int fd : {terminal_.Master, report_[0], report_[1]}) close(fd);
  }
  // Runs body in the child; its return value is the exit status.
  pid_t Start(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
      close(report_[0]);
      BecomeSessionWithKeysFromPty(pty_);
      int status = 99;
      try {
        status = body();
      } catch (...) {
      }
      _exit(status);
    }
    close(report_[1]);
    report_[1] = -1;
    return child;
  }

  Pty pty_;
  TerminalSide terminal_;
  int report_[2] = {-1, -1};
};

TEST_F(KittyTerminal, ProtocolIsTurnedOnAfterItsAnswerAndOffAtEveryEnding) {
  pid_t child = Start([this] {
    ClearScreen();
    PrintText("Bonjour", false);
    PresentScreen();
    if (NextKey() != "x") return 1;  // the answers come first: no key for them
    std::string key = NextKey();
    const std::int64_t returned = Clock::now().time_since_epoch().count();
    WriteAll(report_[1], std::string_view(reinterpret_cast<const char*>(&returned), sizeof returned));
    if (key != kEscKey) return 2;
    SuspendConsole();
    RenewConsole();
    RestoreConsole();
    return 0;
  });
  ASSERT_GT(child, 0);
  ASSERT_TRUE(terminal_.ReadUntilShown(kQuery)) << ::testing::PrintToString(terminal_.Shown);
  // Asked together with taking the terminal over, before the first frame.
  EXPECT_LT(terminal_.Shown.find(kQuery), terminal_.Shown.find("Bonjour"));
  EXPECT_EQ(Count(terminal_.Shown, kPush), 0u) << "pushed before the terminal answered";
  WriteAll(terminal_.Master, std::string(kKittyAnswer) + std::string(kDeviceAttributes) + "x");
  ASSERT_TRUE(terminal_.ReadUntilShown(kPush)) << ::testing::PrintToString(terminal_.Shown);

  const auto sent = Clock::now();
  WriteAll(terminal_.Master, kKittyEsc);
  std::int64_t returned = 0;
  pollfd wait{report_[0], POLLIN, 0};
  ASSERT_GT(poll(&wait, 1, 5000), 0);
  ASSERT_EQ(read(report_[0], &returned, sizeof returned), static_cast<ssize_t>(sizeof returned));
  const auto latency = Clock::time_point(Clock::duration(returned)) - sent;
  const double milliseconds = std::chrono::duration<double, std::milli>(latency).count();
  // Shown, not asserted: the benchmark measures it; the decoder tests pin
  // that this form needs no lone-Esc wait.
  std::cout << "Esc in the protocol's form to ReadKey returning: " << milliseconds << " ms\n";

  EXPECT_EQ(terminal_.ReadUntilEnd(child), 0);
  // Pushed at the answer and again at the resume; popped at the suspend and
  // at the end, each time before the settings are given back.
  EXPECT_EQ(Count(terminal_.Shown, kPush), 2u);
  EXPECT_EQ(Count(terminal_.Shown, kPop), 2u);
  const std::size_t lastPop = terminal_.Shown.rfind(kPop);
  EXPECT_GT(lastPop, terminal_.Shown.rfind(kPush));
  EXPECT_EQ(Count(terminal_.Shown, kQuery), 1u) << "asked again at the resume";
}

TEST_F(KittyTerminal, TerminalWithoutTheProtocolIsNeverSentIt) {
  pid_t child = Start([] {
    ClearScreen();
    PresentScreen();
    std::string key = NextKey();
    RestoreConsole();
    return key == "q" ? 0 : 1;
  });
  ASSERT_GT(child, 0);
  ASSERT_TRUE(terminal_.ReadUntilShown(kQuery)) << ::testing::PrintToString(terminal_.Shown);
  // Without the protocol its form of Esc is no key.
  WriteAll(terminal_.Master, std::string(kDeviceAttributes) + std::string(kKittyEsc) + "q");
  EXPECT_EQ(terminal_.ReadUntilEnd(child), 0) << "the answer or the protocol's Esc gave a key, or the key was lost";
  EXPECT_EQ(Count(terminal_.Shown, kPush), 0u);
  EXPECT_EQ(Count(terminal_.Shown, kPop), 0u);
}

// Keys from another terminal than the one drawn on: nothing is asked, and
// what reads as the protocol's answer among those keys turns nothing on.
TEST_F(KittyTerminal, KeysFromAnotherTerminalNeverTurnItOn) {
  const Pty keys = OpenPty();
  ASSERT_FALSE(keys.SlaveName.empty());
  const pid_t child = fork();
  if (child == 0) {
    close(report_[0]);
    close(BecomeSessionOnPty(pty_, false));
    const int other = open(keys.SlaveName.c_str(), O_RDWR | O_NOCTTY);
    if (other < 0 || dup2(other, STDIN_FILENO) < 0) _exit(100);
    close(keys.Master);
    const Console console;
    OpenConsole();
    InstallKeySource(STDIN_FILENO);
    ClearScreen();
    PresentScreen();
    const std::string key = NextKey();
    RestoreConsole();
    _exit(key == "q" ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  // Typed once both terminals are raw: the frame is on its way.
  ASSERT_TRUE(terminal_.ReadUntil([&] { return !terminal_.Shown.empty(); }));
  WriteAll(keys.Master, std::string(kKittyAnswer) + "q");
  EXPECT_EQ(terminal_.ReadUntilEnd(child), 0);
  EXPECT_EQ(Count(terminal_.Shown, kQuery), 0u);
  EXPECT_EQ(Count(terminal_.Shown, kPush), 0u) << ::testing::PrintToString(terminal_.Shown);
  close(keys.Master);
}

// A program that ends before reading its keys takes the answer in, so the
// shell does not get it as typed text.
TEST_F(KittyTerminal, AnswerNotYetReadAtTheEndIsNotLeftForTheShell) {
  pid_t child = Start([] {
    ClearScreen();
    PresentScreen();
    // Ends once the answer is queued, without reading a key.
    const auto end = Clock::now() + kDeadline;
    for (int queued = 0; queued < static_cast<int>(kDeviceAttributes.size()); poll(nullptr, 0, 1)) {
      if (ioctl(STDIN_FILENO, FIONREAD, &queued) != 0 || Clock::now() > end) return 2;
    }
    RestoreConsole();
    int left = -1;
    if (ioctl(STDIN_FILENO, FIONREAD, &left) != 0) return 3;
    return left == 0 ? 0 : 1;
  });
  ASSERT_GT(child, 0);
  ASSERT_TRUE(terminal_.ReadUntilShown(kQuery)) << ::testing::PrintToString(terminal_.Shown);
  WriteAll(terminal_.Master, kDeviceAttributes);
  EXPECT_EQ(terminal_.ReadUntilEnd(child), 0) << "the answer was left in the terminal's input";
}

}  // namespace
