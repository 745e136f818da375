// The program on a pseudo-terminal whose other side plays a real terminal:
// it reads the program's start-up queries and answers them as that
// terminal does, whole, a byte at a time or cut in two, early or late. The
// answers must never be taken as keys, and none may be left for the shell.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_answers.h"
#include "tests/support/terminal_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;
// The last of the start-up queries: primary device attributes.
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kEsc = "\x1b";
// The program's wait for the rest of a sequence after an ESC.
constexpr auto kLoneEscWait = 25ms;

// A file of 30 lines that end in CR LF: page 1, then page 2 up to the end,
// then the end banner: three keys end the run.
std::string ThirtyLines() {
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "Ligne " + std::to_string(100 + line).substr(1) + "\r\n";
  return text;
}

// parcourt FILE in a session of its own whose controlling terminal and
// standard input are the pseudo-terminal; the test holds the master.
class PlayedTerminal {
 public:
  explicit PlayedTerminal(const std::string& file) {
    const Pty pty = OpenPty();
    master_ = pty.Master;
    slave_ = OpenSlave(pty, SizeOf(25, 80));
    if (slave_ < 0) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    original_ = SettingsOf(slave_);
    child_ = fork();
    if (child_ == 0) {
      BecomeSessionOnPty(pty, true);
      const char* argv[] = {PARCOURT_BINARY, file.c_str(), nullptr};
      const char* envp[] = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin", nullptr};
      execve(PARCOURT_BINARY, const_cast<char**>(argv), const_cast<char**>(envp));
      _exit(127);
    }
  }
  ~PlayedTerminal() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }
  PlayedTerminal(const PlayedTerminal&) = delete;
  PlayedTerminal& operator=(const PlayedTerminal&) = delete;

  bool Started() const { return child_ > 0; }

  // Reads what the program writes until condition holds or the deadline
  // passes.
  bool WaitUntil(const std::function<bool()>& condition) {
    return PollUntil([&] { return Drain(), condition(); }, kDeadline, 1ms);
  }
  bool WaitUntilShown(std::string_view part) {
    return WaitUntil([&] { return shown_.find(part) != std::string::npos; });
  }

  void Send(std::string_view bytes) { WriteAll(master_, bytes); }
  // Sends bytes, then gives the program a moment to take them before
  // anything else is sent: far less than its lone-Esc wait, so the parts
  // still make one answer, only arriving apart.
  void SendPart(std::string_view bytes) {
    Send(bytes);
    const auto end = Clock::now() + 5ms;
    while (InputQueued() > 0 && Clock::now() < end) poll(nullptr, 0, 0);
  }

  // Bytes waiting in the terminal's input, not read by the program.
  int InputQueued() const {
    int queued = -1;
    ioctl(slave_, FIONREAD, &queued);
    return queued;
  }

  long ReadCalls() const { return ReadCallsOf(child_); }

  // The program waits for a key: it has read everything sent (its read
  // count grew past readsBefore), all it wrote has been read here, and it
  // sleeps in poll. Or it has ended.
  bool WaitUntilIdleOrEnded(long readsBefore) {
    return WaitUntil([&] {
      if (Ended()) return true;
      int unread = 0;
      ioctl(master_, FIONREAD, &unread);
      return ReadCalls() > readsBefore && InputQueued() == 0 && unread == 0 && AsleepInPoll(child_);
    });
  }

  // The program waits for the first key: page 1 is up, all of it read
  // here, and it sleeps in poll with nothing to read.
  bool WaitUntilAtFirstPage() {
    return WaitUntilShown("< Page ") && WaitUntilIdleOrEnded(-1) && !Ended();
  }

  // Whether the program has ended; notes its status.
  bool Ended() {
    if (ended_) return true;
    int raw = 0;
    if (waitpid(child_, &raw, WNOHANG) != child_) return false;
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  // Its exit status once ended, -1 when it did not end in time.
  int ExitStatus() {
    if (!WaitUntil([&] { return Ended(); })) return -1;
    Drain();
    return status_;
  }

  termios Settings() const { return SettingsOf(slave_); }
  const termios& Original() const { return original_; }
  const std::string& Shown() const { return shown_; }
  pid_t Pid() const { return child_; }

 private:
  void Drain() { shown_ += ReadAllFrom(master_); }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = -1;
  termios original_{};
  std::string shown_;
};

// How an answer arrives: its parts, each sent on its own.
struct Delivery {
  std::string Label;
  std::vector<std::string> Parts;
};

// Whole, a byte at a time, and cut in two at every point.
std::vector<Delivery> DeliveriesOf(const std::string& answer) {
  std::vector<Delivery> deliveries = {{"whole", {answer}}, {"a byte at a time", {}}};
  for (char byte : answer) deliveries[1].Parts.emplace_back(1, byte);
  for (std::size_t cut = 1; cut < answer.size(); ++cut)
    deliveries.push_back({"cut after byte " + std::to_string(cut), {answer.substr(0, cut), answer.substr(cut)}});
  return deliveries;
}

// The run ended as every run must: status 0, the settings as they were,
// nothing left in the terminal's input for the shell.
void ExpectCleanEnd(PlayedTerminal& terminal) {
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
  EXPECT_EQ(terminal.InputQueued(), 0) << "bytes left for the shell";
  EXPECT_NE(terminal.Shown().find(kShowCursor), std::string::npos);
}

class RealTerminal : public ::testing::TestWithParam<TerminalAnswers> {
 protected:
  TemporaryTree tree_;
  const std::string file_ = tree_.Write("exemple.txt", ThirtyLines());
};

// The answer comes before any key; the run then takes exactly the three
// keys typed: still running after the first two, ended by the third.
TEST_P(RealTerminal, RunTakesExactlyTheTypedKeys) {
  const std::string keys[] = {" ", "x", " "};
  for (const Delivery& delivery : DeliveriesOf(GetParam().Whole())) {
    SCOPED_TRACE(delivery.Label);
    PlayedTerminal terminal(file_);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitUntilShown(kDeviceAttributesQuery));
    for (const std::string& part : delivery.Parts) terminal.SendPart(part);
    for (int typed = 0; typed < 3; ++typed) {
      const long reads = terminal.ReadCalls();
      terminal.Send(keys[typed]);
      ASSERT_TRUE(terminal.WaitUntilIdleOrEnded(reads));
      if (typed < 2) {
        ASSERT_FALSE(terminal.Ended()) << "ended after key " << typed + 1;
      }
    }
    ExpectCleanEnd(terminal);
    EXPECT_NE(terminal.Shown().find("<Fin de "), std::string::npos);
  }
}

// An Esc typed before the answer came (tmux passes both on together, or the
// Esc was typed ahead of the program's start): the Esc ends the run at
// page 1, and the answer behind it is taken, not left for the shell.
TEST_P(RealTerminal, EscTypedAheadOfTheAnswerEndsTheRun) {
  const std::string answer = GetParam().Whole();
  const std::vector<Delivery> deliveries = {
      {"together", {std::string(kEsc) + answer}},
      {"Esc, then the answer", {std::string(kEsc), answer}},
      {"Esc, then the answer a byte at a time", DeliveriesOf(std::string(kEsc) + answer)[1].Parts},
  };
  for (const Delivery& delivery : deliveries) {
    SCOPED_TRACE(delivery.Label);
    PlayedTerminal terminal(file_);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitUntilShown(kDeviceAttributesQuery));
    for (const std::string& part : delivery.Parts) terminal.SendPart(part);
    ExpectCleanEnd(terminal);
    EXPECT_EQ(terminal.Shown().find("< Page 2"), std::string::npos);
  }
  // Typed before the program started: it is queued before the queries go
  // out, and the answer comes after them.
  PlayedTerminal terminal(file_);
  ASSERT_TRUE(terminal.Started());
  terminal.Send(kEsc);
  ASSERT_TRUE(terminal.WaitUntilShown(kDeviceAttributesQuery));
  terminal.Send(answer);
  ExpectCleanEnd(terminal);
}

// The program decided to end (Esc at page 1) before the terminal answered:
// it waits for the answer, so none of it reaches the shell.
class LateAnswer : public RealTerminal {
 protected:
  // Esc at page 1, then waits until the program is in its end wait: it has
  // written its last frame after the Esc, sleeps in poll with nothing to
  // read, and has not given the terminal back yet.
  static bool EndWaitBegun(PlayedTerminal& terminal) {
    if (!terminal.WaitUntilAtFirstPage()) return false;
    terminal.Send(kEsc);
    const std::size_t before = terminal.Shown().size();
    // An end without the wait is left to the checks of the end: the answer
    // sent then stays for the shell.
    return terminal.WaitUntil([&] {
      if (terminal.Ended()) return true;
      return terminal.Shown().size() > before && terminal.InputQueued() == 0 && AsleepInPoll(terminal.Pid()) &&
             terminal.Shown().find(kShowCursor) == std::string::npos;
    });
  }
};

TEST_P(LateAnswer, AnswerAfterTheProgramDecidedToEndIsTaken) {
  for (const Delivery& delivery : DeliveriesOf(GetParam().Whole())) {
    if (delivery.Parts.size() > 2) continue;  // whole and cut in two
    SCOPED_TRACE(delivery.Label);
    PlayedTerminal terminal(file_);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitUntilShown(kDeviceAttributesQuery));
    ASSERT_TRUE(EndWaitBegun(terminal));
    for (const std::string& part : delivery.Parts) terminal.SendPart(part);
    ExpectCleanEnd(terminal);
  }
}

// An Esc typed during the end wait, and the answer later than the lone-Esc
// wait behind it: the held ESC is not taken as the start of a sequence that
// swallows the answer, nor given up on when its own wait runs out.
TEST_P(LateAnswer, EscTypedAheadOfALateAnswerDoesNotHideIt) {
  PlayedTerminal terminal(file_);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitUntilShown(kDeviceAttributesQuery));
  ASSERT_TRUE(EndWaitBegun(terminal));
  terminal.SendPart(kEsc);
  // The terminal is slower than the lone-Esc wait: that is the case here.
  poll(nullptr, 0, static_cast<int>(std::chrono::milliseconds(2 * kLoneEscWait).count()));
  terminal.Send(GetParam().Whole());
  ExpectCleanEnd(terminal);
}

std::string TerminalName(const ::testing::TestParamInfo<TerminalAnswers>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal, ::testing::ValuesIn(RealTerminalAnswers()), TerminalName);
INSTANTIATE_TEST_SUITE_P(Terminals, LateAnswer, ::testing::ValuesIn(RealTerminalAnswers()), TerminalName);

// A terminal that never answers: the end waits no longer than the answer is
// due, and the run ends cleanly.
TEST(SilentTerminal, RunEndsWithoutAnAnswer) {
  TemporaryTree tree;
  const std::string file = tree.Write("exemple.txt", ThirtyLines());
  PlayedTerminal terminal(file);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitUntilShown(kDeviceAttributesQuery));
  terminal.Send(kEsc);
  ExpectCleanEnd(terminal);
}

}  // namespace
