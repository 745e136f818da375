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
#include <filesystem>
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
#include "tests/support/terminal_answers.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

using namespace std::chrono_literals;

// The last of the start-up queries: primary device attributes.
using escape_codes::kDeviceAttributesQuery;
using escape_codes::kEsc;
using escape_codes::kShowCursor;
// The program's wait for the rest of a sequence after an ESC.
constexpr auto kLoneEscWait = 25ms;

// A file of 30 lines that end in CR LF: page 1, then page 2 up to the end,
// then the end banner: three keys end the run.
std::string ThirtyLines() {
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "Ligne " + std::to_string(100 + line).substr(1) + "\r\n";
  return text;
}

// parcourt FILE on the pseudo-terminal, its standard output elsewhere: the
// screen goes to the controlling terminal. It starts in the file's folder
// and is given the bare name, so that the banner shows whatever folder
// TMPDIR names (a name over 70 bytes would not fit it). The test sends the
// terminal's answers itself.
PtySession Played(const std::string& file) {
  const std::filesystem::path path(file);
  return PtySession(
      PARCOURT_BINARY, {path.filename().string()},
      {.StdoutPath = "/dev/null", .WorkingDirectory = path.parent_path().string(), .AnswerQueries = false});
}

bool WaitUntilShown(PtySession& terminal, std::string_view part) {
  return terminal.WaitUntil([&] { return terminal.Shown().find(part) != std::string::npos; });
}

// Whether the terminal's row reads text now.
bool RowReads(const PtySession& terminal, int row, const std::string& text) {
  return terminal_model::ScreenRows(terminal.Shown())[static_cast<std::size_t>(row - 1)] == text;
}

// The program waits for the first key: page 1 is up, all of it read
// here, and it sleeps in poll with nothing to read.
bool WaitUntilAtFirstPage(PtySession& terminal) {
  return terminal.WaitUntil([&] { return RowReads(terminal, 24, ScreenTexts::Marker(1)); }) &&
         terminal.WaitUntilIdleOrEnded(-1) && !terminal.Ended();
}

// Whether the screen shows the end banner of exemple.txt, at column
// INT((72 - 11) / 2) = 30.
bool ShowsTheBanner(const PtySession& terminal) {
  const terminal_model::TerminalModel screen = terminal_model::ReadScreen(terminal.Shown());
  EXPECT_EQ(screen.Failure, "");
  for (int row = 3; row <= 25; ++row)
    if (terminal_model::RowText(screen, row) == std::string(29, ' ') + ScreenTexts::Banner("EXEMPLE.TXT")) return true;
  return false;
}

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
void ExpectCleanEnd(PtySession& terminal) {
  EXPECT_EQ(terminal.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.Original()));
  EXPECT_EQ(terminal.UnreadInput(), 0) << "bytes left for the shell";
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
    PtySession terminal = Played(file_);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
    for (const std::string& part : delivery.Parts) terminal.TypePart(part);
    for (int typed = 0; typed < 3; ++typed) {
      const long reads = terminal.ReadCalls();
      terminal.Type(keys[typed]);
      ASSERT_TRUE(terminal.WaitUntilIdleOrEnded(reads));
      if (typed < 2) {
        ASSERT_FALSE(terminal.Ended()) << "ended after key " << typed + 1;
      }
    }
    ExpectCleanEnd(terminal);
    EXPECT_TRUE(ShowsTheBanner(terminal)) << ::testing::PrintToString(terminal_model::ScreenRows(terminal.Shown()));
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
    PtySession terminal = Played(file_);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
    for (const std::string& part : delivery.Parts) terminal.TypePart(part);
    ExpectCleanEnd(terminal);
    // Page 2, whose first row is line 22, was never shown; the model read
    // every frame.
    EXPECT_EQ(terminal_model::ReadScreen(terminal.Shown()).Failure, "");
    EXPECT_FALSE(terminal_model::RowEverReads(terminal.Shown(), 3, " Ligne 22"));
  }
  // Typed before the program started: it is queued before the queries go
  // out, and the answer comes after them.
  PtySession terminal = Played(file_);
  ASSERT_TRUE(terminal.Started());
  terminal.Type(kEsc);
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
  terminal.Type(answer);
  ExpectCleanEnd(terminal);
}

// The program decided to end (Esc at page 1, or the last key at the
// banner) before the terminal answered: it waits for the answer, so none
// of it reaches the shell.
class LateAnswer : public RealTerminal {
 protected:
  // How the run is ended before the answer comes.
  enum class Ending {
    EscAtFirstPage,
    // The three keys of a whole run, the last at the banner: no lone-Esc
    // wait comes before the end.
    KeyAtTheBanner,
    // SIGTERM at page 1: the termination stays noted through the end wait.
    TerminatedAtFirstPage,
  };

  // Ends the run, then waits until the program is in its end wait: it has
  // written its last frame after the last key, sleeps in poll with nothing
  // to read, and has not given the terminal back yet.
  static bool EndWaitBegun(PtySession& terminal, Ending ending) {
    if (!WaitUntilAtFirstPage(terminal)) return false;
    if (ending == Ending::TerminatedAtFirstPage) {
      // The end wait reads the signal's wake-up away before it sleeps.
      const long reads = terminal.ReadCalls();
      terminal.Signal(SIGTERM);
      return terminal.WaitUntil([&] {
        if (terminal.Ended()) return true;
        return terminal.ReadCalls() > reads && AsleepInPoll(terminal.Job()) &&
               terminal.Shown().find(kShowCursor) == std::string::npos;
      });
    }
    if (ending == Ending::KeyAtTheBanner) {
      for (int key = 0; key < 2; ++key) {
        const long reads = terminal.ReadCalls();
        terminal.Type(" ");
        if (!terminal.WaitUntilIdleOrEnded(reads) || terminal.Ended()) return false;
      }
    }
    const std::size_t before = terminal.Shown().size();
    terminal.Type(ending == Ending::KeyAtTheBanner ? " " : kEsc);
    // An end without the wait is left to the checks of the end: the answer
    // sent then stays for the shell.
    return terminal.WaitUntil([&] {
      if (terminal.Ended()) return true;
      return terminal.Shown().size() > before && terminal.UnreadInput() == 0 && AsleepInPoll(terminal.Job()) &&
             terminal.Shown().find(kShowCursor) == std::string::npos;
    });
  }
};

// The whole answer after an Esc; each cut of it after the last key, which
// the program acts on at once.
TEST_P(LateAnswer, AnswerAfterTheProgramDecidedToEndIsTaken) {
  for (const Delivery& delivery : DeliveriesOf(GetParam().Whole())) {
    if (delivery.Parts.size() > 2) continue;  // whole and cut in two
    SCOPED_TRACE(delivery.Label);
    PtySession terminal = Played(file_);
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
    ASSERT_TRUE(EndWaitBegun(terminal, delivery.Parts.size() == 1 ? Ending::EscAtFirstPage : Ending::KeyAtTheBanner));
    for (const std::string& part : delivery.Parts) terminal.TypePart(part);
    ExpectCleanEnd(terminal);
  }
}

// The run ended by SIGTERM before the terminal answered: the end waits for
// the answer all the same, instead of ending at once and leaving it for the
// shell. The answer is due until 200 ms after the queries, which went out
// after the start: an end seen before then did not wait. (Seen later, on a
// slow machine, it may be the wait's own end, and proves nothing.)
TEST_P(LateAnswer, AnswerAfterATerminationIsTaken) {
  const auto started = std::chrono::steady_clock::now();
  PtySession terminal = Played(file_);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
  ASSERT_TRUE(EndWaitBegun(terminal, Ending::TerminatedAtFirstPage));
  const bool ended = terminal.Ended();
  if (std::chrono::steady_clock::now() < started + 200ms) {
    EXPECT_FALSE(ended) << "ended without the answer";
  }
  terminal.Type(GetParam().Whole());
  ExpectCleanEnd(terminal);
}

// An Esc typed during the end wait, and the answer later than the lone-Esc
// wait behind it: the held ESC is not taken as the start of a sequence that
// swallows the answer, nor given up on when its own wait runs out.
TEST_P(LateAnswer, EscTypedAheadOfALateAnswerDoesNotHideIt) {
  PtySession terminal = Played(file_);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
  ASSERT_TRUE(EndWaitBegun(terminal, Ending::KeyAtTheBanner));
  terminal.TypePart(kEsc);
  // The terminal is slower than the lone-Esc wait: that is the case here.
  poll(nullptr, 0, static_cast<int>(std::chrono::milliseconds(2 * kLoneEscWait).count()));
  terminal.Type(GetParam().Whole());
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
  PtySession terminal = Played(file);
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(WaitUntilShown(terminal, kDeviceAttributesQuery));
  terminal.Type(kEsc);
  ExpectCleanEnd(terminal);
}

}  // namespace
