// Process tests of programs built on the console services: the fatal report
// as written to a file, the exit status and the terminal's settings on every
// ending, signals from outside. Interactive runs happen in a pseudo-terminal
// behind a small job-control shell, so that a stop is a real stop.
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/escape_codes.h"
#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_texts.h"
#include "tests/support/side_by_side.h"
#include "tests/support/temporary.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

constexpr std::string_view kEscKey = "\x1b";

std::string Probe(const char* name) { return std::string(PROBES_DIR) + "/" + name; }

// environment: the variables of the run; empty gives RunEnvironment().
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment = {}) {
  ExecProgram(program, args, environment.empty() ? RunEnvironment() : environment);
}

// The exit status of child, or -1 when it did not end before the deadline
// (it is killed then); 128 + n for a death by signal n.
int WaitForExit(pid_t child) {
  int status = 0;
  if (!PollUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, kDeadline)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Outcome {
  int Status;
  std::string Output;
};

// Runs program with standard output in a file and standard input from stdinFd.
Outcome RunToFile(const std::string& program, const std::vector<std::string>& args, int stdinFd,
                  const std::vector<std::string>& environment = {}) {
  std::string path = TemporaryFolder() + "/process_test_XXXXXX";
  const int file = mkstemp(path.data());
  const pid_t child = fork();
  if (child == 0) {
    dup2(stdinFd, 0);
    dup2(file, 1);
    Exec(program, args, environment);
  }
  close(file);
  Outcome outcome{WaitForExit(child), ReadWholeFile(path)};
  unlink(path.c_str());
  return outcome;
}

const std::regex kReportInUtf8(
    "\r\n(.*) dans ligne 0 de module PARCOURT \xC3\xA0 l'adresse [0-9A-F]{4}:[0-9A-F]{4}\r\n");

int DevNull() {
  static const int fd = open("/dev/null", O_RDONLY);
  return fd;
}

// Whether on was written after the last off.
bool SetLast(const std::string& shown, std::string_view on, std::string_view off) {
  const std::size_t set = shown.rfind(on);
  const std::size_t reset = shown.rfind(off);
  return set != std::string::npos && (reset == std::string::npos || set > reset);
}

bool CursorShownAtTheEnd(const std::string& shown) {
  return SetLast(shown, escape_codes::kShowCursor, escape_codes::kHideCursor);
}

TEST(FatalReportTest, GoesToRedirectedOutputInUtf8) {
  struct Case {
    const char* name;
    const char* probe;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"failure before the trap is armed", "probe_fail_unarmed", "Fichier non trouv\xC3\xA9"},
      {"failure inside the trap's target", "probe_target_fails", "Appel de fonction interdit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunToFile(Probe(c.probe), {}, DevNull());
    EXPECT_EQ(outcome.Status, 0);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(outcome.Output, match, kReportInUtf8)) << outcome.Output;
    EXPECT_EQ(match[1].str(), c.message);
  }
}

TEST(FatalReportTest, AwaitsNoKeyWhenOutputIsAFileEvenFromATerminal) {
  std::string path = TemporaryFolder() + "/process_test_XXXXXX";
  close(mkstemp(path.data()));
  PtySession session(Probe("probe_fail_unarmed"), {}, {.StdoutPath = path, .AnswerQueries = false});
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(std::regex_match(ReadWholeFile(path), kReportInUtf8));
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  unlink(path.c_str());
}

// Fills a pipe to the brim through its write end, which stays blocking.
void FillPipe(int writeEnd) {
  const int flags = fcntl(writeEnd, F_GETFL);
  fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(writeEnd, block.data(), block.size()) > 0) {
  }
  fcntl(writeEnd, F_SETFL, flags);
}

// Standard output a pipe that takes no report: its reader gone, or a
// reader that never reads, the pipe full. The report is given up quietly;
// the wait on the full pipe ends on a termination signal; status 0.
TEST(FatalReportTest, AnOutputPipeThatTakesNothingDoesNotHoldTheEnd) {
  struct Case {
    const char* name;
    bool readerGone;  // else: the pipe is full and never read
    int signal;       // 0: none sent
  };
  const std::vector<Case> cases = {
      {"reader gone", true, 0},
      {"full, then SIGTERM", false, SIGTERM},
      {"full, then SIGHUP", false, SIGHUP},
      {"full, then SIGINT", false, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    if (c.readerGone)
      close(pipeFds[0]);
    else
      FillPipe(pipeFds[1]);
    const pid_t child = fork();
    if (child == 0) {
      setsid();  // no terminal: the report goes to the pipe alone
      dup2(DevNull(), 0);
      dup2(pipeFds[1], 1);
      Exec(Probe("probe_fail_unarmed"), {});
    }
    close(pipeFds[1]);
    if (c.signal != 0) {
      // Asleep once its handlers are in place: in the report's write.
      const bool asleep =
          PollUntil([&] { return CatchesSignal(child, c.signal) && ProcessState(child) == 'S'; }, kDeadline);
      EXPECT_TRUE(asleep);
      kill(child, asleep ? c.signal : SIGKILL);
    }
    EXPECT_EQ(WaitForExit(child), 0);
    if (!c.readerGone) close(pipeFds[0]);
  }
}

// On a terminal that the run never took (nothing was drawn): the key is
// awaited unechoed, also again after a stop and continue, and every way out
// gives the terminal back as found, leaves nothing typed behind for the
// shell (not the rest of a key of several bytes either) and ends the
// prompt's line.
TEST(FatalReportTest, OnTheTerminalPromptsAndGivesItBackOnEveryWayOutOfTheKeyWait) {
  struct Case {
    const char* name;
    bool stopAndContinue;
    int end;  // 0: the Up arrow, as xterm sends it
  };
  const std::vector<Case> cases = {
      {"key", false, 0},
      {"stop and continue, then key", true, 0},
      {"SIGTERM", false, SIGTERM},
  };
  const std::string prompt(ScreenTexts::kFatalPromptUtf8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(Probe("probe_fail_unarmed"), {}, {.AnswerQueries = false});
    ASSERT_TRUE(session.WaitUntil([&] { return session.Shown().find(prompt) != std::string::npos; }))
        << session.Shown();
    EXPECT_NE(session.Shown().find("Fichier non trouv\xC3\xA9 dans ligne 0 de module PARCOURT"), std::string::npos);
    // Asleep with echo and line editing off: in the key wait.
    const auto awaitsTheKey = [&] {
      return ProcessState(session.Job()) == 'S' && !(session.Settings().c_lflag & (ECHO | ICANON));
    };
    ASSERT_TRUE(session.WaitUntil(awaitsTheKey));
    if (c.stopAndContinue) {
      session.Signal(SIGTSTP);
      ASSERT_EQ(session.NextStopSignal(), SIGTSTP);
      EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
      session.Signal(SIGCONT);
      ASSERT_TRUE(session.WaitUntil(awaitsTheKey));
    }
    if (c.end == 0)
      session.Type(std::string(escape_codes::kCsi) + "A");
    else
      session.Signal(c.end);
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    EXPECT_EQ(session.UnreadInput(), 0);
    const terminal_model::TerminalModel screen = terminal_model::ReadScreen(session.Shown());
    EXPECT_EQ(terminal_model::RowText(screen, screen.Row - 1), prompt);
    EXPECT_EQ(screen.Column, 1);
  }
}

// A report that cannot be made for lack of memory is not tried again: the
// run ends quietly, the terminal given back as at any end, its cursor
// shown where the grid's was (after "PROBE READY" and its line end).
TEST(FatalReportTest, AReportWithoutMemoryEndsTheRunQuietly) {
  PtySession session(Probe("probe_report_out_of_memory"), {});
  EXPECT_EQ(session.ExitStatus(), 0);
  const terminal_model::TerminalModel screen = terminal_model::ReadScreen(session.Shown());
  EXPECT_EQ(terminal_model::RowText(screen, 1), "PROBE READY");
  for (int row = 2; row <= screen.Rows; ++row) EXPECT_EQ(terminal_model::RowText(screen, row), "") << "row " << row;
  EXPECT_EQ(screen.Row, 2);
  EXPECT_EQ(screen.Column, 1);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  EXPECT_TRUE(CursorShownAtTheEnd(session.Shown()));
}

TEST(FatalReportTest, OverTheGridGivesTheTerminalBackOnEveryWayOutOfTheKeyWait) {
  // What happens while the key is awaited.
  enum class Meanwhile { Nothing, StopAndContinue, StopAndBackground, OutputHeld };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    int end;  // 0: a key
  };
  const std::vector<Case> cases = {
      {"key", Meanwhile::Nothing, 0},
      {"stop and continue, then key", Meanwhile::StopAndContinue, 0},
      {"stop and continue, then SIGTERM", Meanwhile::StopAndContinue, SIGTERM},
      // Killed there as kill does it: SIGTERM, then SIGCONT.
      {"stop, continued in the background, then killed", Meanwhile::StopAndBackground, SIGTERM},
      {"output held, then SIGTERM", Meanwhile::OutputHeld, SIGTERM},
      {"output held, then SIGHUP", Meanwhile::OutputHeld, SIGHUP},
      {"output held, then SIGINT", Meanwhile::OutputHeld, SIGINT},
  };
  const std::string prompt(ScreenTexts::kFatalPromptUtf8);
  // Each run waits out the answer the silent terminal never sends, and a
  // held one the restore's wait as well: the runs go side by side.
  RunSideBySide(cases, [&](const Case& c) {
    SCOPED_TRACE(c.name);
    PtySession session(Probe("probe_fatal_on_console"), {}, {.AnswerQueries = false});
    ASSERT_TRUE(session.WaitUntil([&] { return session.Shown().find(prompt) != std::string::npos; }))
        << session.Shown();
    EXPECT_NE(session.Shown().find("Appel de fonction interdit dans ligne 0 de module PARCOURT"), std::string::npos);
    // Asleep after the prompt: in the key wait.
    ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'S'; }));
    ASSERT_TRUE(IsRaw(session.Settings()));
    const bool background = c.meanwhile == Meanwhile::StopAndBackground;
    if (c.meanwhile == Meanwhile::StopAndContinue || background) {
      session.Signal(SIGTSTP);
      ASSERT_EQ(session.NextStopSignal(), SIGTSTP);
      EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
      if (background) {
        session.Background();
        // Stopped again on taking the terminal from the background.
        ASSERT_EQ(session.NextStopSignal(), SIGTTOU);
      } else {
        session.Signal(SIGCONT);
        ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'S' && IsRaw(session.Settings()); }));
      }
    }
    if (c.meanwhile == Meanwhile::OutputHeld) session.HoldOutput(true);
    if (c.end == 0) {
      EXPECT_EQ(session.ExitStatusTypingKeys("x"), 0);
    } else {
      session.Signal(c.end);
      if (background) session.Signal(SIGCONT);
      EXPECT_EQ(session.ExitStatus(), 0);
    }
    const termios settings = session.Settings();
    session.HoldOutput(false);
    EXPECT_TRUE(SameSettings(settings, session.Original()));
  });
}

// A second pseudo-terminal, which is never the program's console.
class OtherTerminal {
 public:
  OtherTerminal() {
    const Pty pty = OpenPty();
    master_ = pty.Master;
    slave_ = OpenSlave(pty);
    if (slave_ < 0) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    original_ = SettingsOf(slave_);
    path_ = pty.SlaveName;
  }
  ~OtherTerminal() {
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }
  const std::string& Path() const { return path_; }
  // Everything written on it so far.
  const std::string& Shown() {
    shown_ += ReadAllFrom(master_);
    return shown_;
  }
  termios Settings() const { return SettingsOf(slave_); }
  const termios& Original() const { return original_; }
  // Keys typed there, and how many of them nobody has read yet.
  void Type(std::string_view bytes) const { WriteAll(master_, bytes); }
  int UnreadInput() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  termios original_{};
  std::string shown_;
};

// A report that cannot be made for lack of memory still closes the files:
// a terminal opened as the file gets its own settings back.
TEST(FatalReportTest, AReportWithoutMemoryGivesATerminalShownAsTheFileItsSettings) {
  OtherTerminal other;
  ASSERT_FALSE(other.Path().empty());
  PtySession session(Probe("probe_report_out_of_memory"), {other.Path()});
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_EQ(terminal_model::RowText(terminal_model::ReadScreen(session.Shown()), 1), "PROBE READY");
  EXPECT_TRUE(SameSettings(other.Settings(), other.Original()));
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
}

// The terminal's cursor is where the grid's is once a frame is drawn, so
// the report written over the grid starts at the grid's cursor: the probe
// draws "PROBE READY" on row 1, then moves the grid's cursor to row 5,
// column 20.
TEST(FatalReportTest, OverTheGridStartsAtTheGridsCursor) {
  PtySession session(Probe("probe_fatal_on_console"), {}, {.AnswerQueries = false});
  const std::string report = "\r\nAppel de fonction interdit dans ligne 0 de module PARCOURT";
  ASSERT_TRUE(session.WaitUntil([&] { return session.Shown().find(report) != std::string::npos; })) << session.Shown();
  const std::string_view shown = session.Shown();
  const terminal_model::TerminalModel before = terminal_model::ReadScreen(shown.substr(0, shown.find(report)));
  EXPECT_EQ(before.Failure, "");
  EXPECT_EQ(terminal_model::RowText(before, 1), "PROBE READY");
  EXPECT_EQ(before.Row, 5);
  EXPECT_EQ(before.Column, 20);
  const std::vector<std::string> rows = terminal_model::ScreenRows(shown);
  EXPECT_EQ(rows[0], "PROBE READY");
  EXPECT_EQ(rows[5].rfind("Appel de fonction interdit dans ligne 0 de module PARCOURT", 0), 0u) << rows[5];
  EXPECT_EQ(session.ExitStatusTypingKeys("x"), 0);
}

TEST(FatalReportTest, NoPromptAndNoKeyWaitUnlessBothStreamsAreTheConsole) {
  struct Case {
    const char* name;
    const char* probe;
    std::string message;
    bool inputOther;   // standard input is the other terminal
    bool outputOther;  // standard output is the other terminal
  };
  const std::string unarmed = "Fichier non trouv\xC3\xA9";
  const std::string overGrid = "Appel de fonction interdit";
  const std::vector<Case> cases = {
      {"output on another terminal", "probe_fail_unarmed", unarmed, false, true},
      {"input from another terminal", "probe_fail_unarmed", unarmed, true, false},
      {"both on another terminal", "probe_fail_unarmed", unarmed, true, true},
      {"over the grid, output on another terminal", "probe_fatal_on_console", overGrid, false, true},
      {"over the grid, input from another terminal", "probe_fatal_on_console", overGrid, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OtherTerminal other;
    ASSERT_FALSE(other.Path().empty());
    // Silent: an answer would be the key of a key wait that must not be.
    PtySession session(Probe(c.probe), {},
                       {.StdoutPath = c.outputOther ? other.Path() : "",
                        .StdinPath = c.inputOther ? other.Path() : "",
                        .AnswerQueries = false});
    // No key is typed anywhere: the run ends by itself.
    EXPECT_EQ(session.ExitStatus(), 0);
    const std::string& output = c.outputOther ? other.Shown() : session.Shown();
    EXPECT_NE(output.find(c.message + " dans ligne 0 de module PARCOURT"), std::string::npos) << output;
    EXPECT_EQ(session.Shown().find("Appuyez"), std::string::npos) << session.Shown();
    EXPECT_EQ(other.Shown().find("Appuyez"), std::string::npos) << other.Shown();
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    EXPECT_TRUE(SameSettings(other.Settings(), other.Original()));
  }
}

TEST(StartUpTest, LackOfMemoryWritesTheMessageAndSkipsTheEntry) {
  const Outcome outcome = RunToFile(Probe("probe_out_of_memory"), {"a-name-long-enough-to-need-memory.txt"}, DevNull());
  EXPECT_EQ(outcome.Status, 0);
  EXPECT_EQ(outcome.Output, "\r\nM\xC3\xA9moire insuffisante\r\n");
}

// The locale's name decides when the locale is not installed, as it does for
// the screen: the message is in UTF-8 under a UTF-8 name.
TEST(StartUpTest, LackOfMemoryReportFollowsTheLocaleNameWhenItIsNotInstalled) {
  constexpr const char* kMissing = "qq_QQ.UTF-8";
  if (locale_t installed = newlocale(LC_CTYPE_MASK, kMissing, nullptr)) {
    freelocale(installed);
    GTEST_SKIP() << kMissing << " is installed here";
  }
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"LC_ALL names it", {"LC_ALL=qq_QQ.UTF-8"}, "\r\nM\xC3\xA9moire insuffisante\r\n"},
      {"LANG names it, other spelling", {"LANG=qq_QQ.utf8"}, "\r\nM\xC3\xA9moire insuffisante\r\n"},
      {"LC_CTYPE before LANG", {"LC_CTYPE=qq_QQ.UTF-8", "LANG=C"}, "\r\nM\xC3\xA9moire insuffisante\r\n"},
      {"LC_ALL=C before LANG", {"LC_ALL=C", "LANG=qq_QQ.UTF-8"}, "\r\nMemoire insuffisante\r\n"},
      {"not UTF-8 by its name", {"LC_ALL=qq_QQ.ISO-8859-1"}, "\r\nMemoire insuffisante\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome =
        RunToFile(Probe("probe_out_of_memory"), {"a-name-long-enough-to-need-memory.txt"}, DevNull(), c.environment);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Output, c.expected);
  }
}

// An installed locale of an 8-bit set: the e-acute is that set's byte.
TEST(StartUpTest, LackOfMemoryReportInAnInstalledLatin1Locale) {
  constexpr const char* kLatin1 = "fr_FR.iso88591";
  locale_t installed = newlocale(LC_CTYPE_MASK, kLatin1, nullptr);
  if (installed == nullptr) GTEST_SKIP() << kLatin1 << " is not installed here";
  freelocale(installed);
  const Outcome outcome = RunToFile(Probe("probe_out_of_memory"), {"a-name-long-enough-to-need-memory.txt"}, DevNull(),
                                    {std::string("LC_ALL=") + kLatin1});
  EXPECT_EQ(outcome.Status, 0);
  EXPECT_EQ(outcome.Output, "\r\nM\xE9moire insuffisante\r\n");
}

TEST(ProgramEndTest, EveryEndingGivesTheTerminalBackWithStatusZero) {
  struct Case {
    const char* name;
    int signal;  // 0: the key q
  };
  const std::vector<Case> cases = {
      {"key", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(Probe("probe_wait_keys"), {});
    ASSERT_TRUE(session.WaitForReady());
    ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
    if (c.signal == 0)
      session.Type("q");
    else
      session.Signal(c.signal);
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    // The cursor where the next output would have gone: below "PROBE READY".
    const terminal_model::TerminalModel screen = terminal_model::ReadScreen(session.Shown());
    EXPECT_EQ(screen.Row, 2);
    EXPECT_EQ(screen.Column, 1);
  }
}

// Every signal that would end the process gives the terminal back first:
// the others end the program with status 0 as SIGTERM does; the faults die
// of the signal so that the fault still shows.
TEST(ProgramEndTest, EverySignalThatWouldEndTheProcessGivesTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;
    bool fault;
  };
  const std::vector<Case> cases = {
      {"SIGUSR1", SIGUSR1, false},     {"SIGUSR2", SIGUSR2, false},   {"SIGALRM", SIGALRM, false},
      {"SIGXCPU", SIGXCPU, false},     {"SIGXFSZ", SIGXFSZ, false},   {"SIGVTALRM", SIGVTALRM, false},
      {"SIGPROF", SIGPROF, false},     {"SIGPWR", SIGPWR, false},     {"SIGIO", SIGIO, false},
      {"SIGSTKFLT", SIGSTKFLT, false}, {"SIGSYS", SIGSYS, false},     {"SIGTRAP", SIGTRAP, false},
      {"SIGRTMIN", SIGRTMIN, false},   {"SIGRTMAX", SIGRTMAX, false}, {"SIGSEGV", SIGSEGV, true},
      {"SIGBUS", SIGBUS, true},        {"SIGILL", SIGILL, true},      {"SIGFPE", SIGFPE, true},
      {"SIGABRT", SIGABRT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(Probe("probe_wait_keys"), {});
    ASSERT_TRUE(session.WaitForReady());
    ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
    session.Signal(c.signal);
    EXPECT_EQ(session.ExitStatus(), c.fault ? 128 + c.signal : 0);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    EXPECT_TRUE(CursorShownAtTheEnd(session.Shown()));
    EXPECT_TRUE(SetLast(session.Shown(), escape_codes::kAutowrapOn, escape_codes::kAutowrapOff));
  }
}

// A fault from an exhausted stack: its handler runs on a stack of its own,
// gives the terminal back, and the program dies of the signal.
TEST(ProgramEndTest, AStackOverflowGivesTheTerminalBack) {
  PtySession session(Probe("probe_stack_overflow"), {}, {.StackLimit = 256 * 1024});
  const int status = session.ExitStatus();
  ASSERT_NE(session.Shown().find("PROBE READY"), std::string::npos) << "the terminal was not taken";
  EXPECT_EQ(status, 128 + SIGSEGV);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  EXPECT_TRUE(CursorShownAtTheEnd(session.Shown()));
}

TEST(ProgramEndTest, ControlCIsAKeyNotABreak) {
  PtySession session(Probe("probe_wait_keys"), {});
  ASSERT_TRUE(session.WaitForReady());
  ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
  // Byte 3 would end the program as SIGINT if the terminal still raised
  // signals; the q behind it proves that it was read as a key.
  session.Type("\x03q");
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
}

TEST(JobControlTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  PtySession session(Probe("probe_wait_keys"), {});
  ASSERT_TRUE(session.WaitForReady());
  ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));

  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'T'; }));
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));

  session.Signal(SIGCONT);
  EXPECT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));

  session.Type("q");
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
}

TEST(JobControlTest, StopFromOutsideThenContinueKeepsRunning) {
  PtySession session(Probe("probe_wait_keys"), {});
  ASSERT_TRUE(session.WaitForReady());
  ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
  session.Signal(SIGSTOP);
  ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'T'; }));
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) != 'T'; }));
  EXPECT_TRUE(IsRaw(session.Settings()));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
}

// A process in the background that changes its terminal is stopped by
// SIGTTOU; once the shell gives it the terminal and continues it, the
// change must be made then, not counted as made.
TEST(JobControlTest, FromTheBackgroundTheTerminalIsTakenOnceInTheForeground) {
  struct Case {
    const char* name;
    bool startInBackground;  // else: stopped, then continued in the background
    bool killed;             // ended from the background, as kill does it: SIGTERM, then SIGCONT
  };
  const std::vector<Case> cases = {
      {"started in the background, then fg", true, false},
      {"stopped, bg, then fg", false, false},
      {"started in the background, then kill", true, true},
  };
  const std::string text = "Bonjour\r\n";
  // Killed in the background, the run cannot read the answer to its
  // queries and waits it out: the runs go side by side.
  RunSideBySide(cases, [&](const Case& c) {
    SCOPED_TRACE(c.name);
    TemporaryTree tree;
    const std::string path = tree.Write("readme.txt", text);
    PtySession session(PARCOURT_BINARY, {path}, {.InBackground = c.startInBackground});
    if (!c.startInBackground) {
      ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
      session.Signal(SIGTSTP);
      ASSERT_EQ(session.NextStopSignal(), SIGTSTP);
      EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
      session.Background();
    }
    ASSERT_EQ(session.NextStopSignal(), SIGTTOU);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    if (c.killed) {
      session.Signal(SIGTERM);
      session.Signal(SIGCONT);
    } else {
      session.Foreground();
      ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
      session.Type(kEscKey);
    }
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    EXPECT_TRUE(CursorShownAtTheEnd(session.Shown()));
    EXPECT_EQ(ReadWholeFile(path), text);
  });
}

// The next page is drawn into a terminal whose output is held: the write
// waits, and a termination signal still ends the program with the settings
// given back. The restore codes cannot reach a held terminal; they are
// dropped after a short wait instead of holding the end.
TEST(ViewerEndingTest, HeldTerminalOutputDoesNotHoldTheEnd) {
  std::string text;
  for (int line = 1; line <= 70; ++line) text += "Ligne " + std::to_string(line) + "\r\n";
  // Each run waits out the restore's wait: they go side by side.
  RunSideBySide(std::vector<int>{SIGTERM, SIGHUP}, [&](int signal) {
    SCOPED_TRACE(strsignal(signal));
    TemporaryTree tree;
    const std::string path = tree.Write("readme.txt", text);
    PtySession session(PARCOURT_BINARY, {path});
    ASSERT_TRUE(
        session.WaitUntil([&] { return terminal_model::ScreenRows(session.Shown())[23] == ScreenTexts::Marker(1); }));
    ASSERT_TRUE(IsRaw(session.Settings()));
    session.HoldOutput(true);
    session.Type(" ");
    // The key is read, and the program sleeps: in the write of page 2.
    ASSERT_TRUE(session.WaitUntil([&] { return session.UnreadInput() == 0 && ProcessState(session.Job()) == 'S'; }));
    session.Signal(signal);
    const int status = session.ExitStatus();
    const termios settings = session.Settings();
    session.HoldOutput(false);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(SameSettings(settings, session.Original()));
    EXPECT_EQ(ReadWholeFile(path), text);
  });
}

// A run that never receives SIGWINCH draws one full frame, the first: the
// frames of later pages send only what changed (the title and the rule are
// not sent again), and the screen still reads each page.
TEST(ViewerFramesTest, OnlyTheFirstFrameIsFull) {
  std::string text;
  for (int line = 1; line <= 70; ++line) text += "Ligne " + std::to_string(line) + "\r\n";
  TemporaryTree tree;
  const std::string path = tree.Write("readme.txt", text);
  PtySession session(PARCOURT_BINARY, {"readme.txt"}, {.WorkingDirectory = tree.Root});
  const auto showsMarker = [&](int page) {
    return session.WaitUntil(
        [&] { return terminal_model::ScreenRows(session.Shown())[23] == ScreenTexts::Marker(page); });
  };
  ASSERT_TRUE(showsMarker(1)) << session.Shown();
  const std::size_t firstFrameEnd = session.Shown().size();
  session.Type(" ");
  ASSERT_TRUE(showsMarker(2));
  session.Type(" ");
  ASSERT_TRUE(showsMarker(3));
  session.Type(std::string(kEscKey));
  EXPECT_EQ(session.ExitStatus(), 0);
  const std::string& shown = session.Shown();
  const std::string_view later = std::string_view(shown).substr(firstFrameEnd);
  std::size_t fullFrames = 0;
  for (std::size_t at = shown.find(escape_codes::kEraseScreen); at != std::string::npos;
       at = shown.find(escape_codes::kEraseScreen, at + 1))
    ++fullFrames;
  EXPECT_EQ(fullFrames, 1u) << ::testing::PrintToString(shown);
  EXPECT_EQ(later.find(ScreenTexts::kTitlePrefix), std::string_view::npos) << ::testing::PrintToString(later);
  EXPECT_EQ(later.find("\xE2\x94\x80"), std::string_view::npos) << "the rule sent again";
}

TEST(ViewerEndingTest, ErrorScreenEndsAndGivesTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;  // 0: any key
  };
  const std::vector<Case> cases = {
      {"key", 0},
      {"SIGTERM", SIGTERM},
      {"SIGHUP", SIGHUP},
      {"stop and continue, then key", SIGTSTP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(PARCOURT_BINARY, {"/no/such/directory/file.txt"});
    const ScreenTexts::PlacedText& last = ScreenTexts::kErrorLines[2];
    ASSERT_TRUE(session.WaitUntil([&] {
      return terminal_model::ScreenRows(session.Shown())[last.Row - 1] ==
             std::string(last.Column - 1, ' ') + std::string(last.Text);
    })) << session.Shown();
    ASSERT_TRUE(IsRaw(session.Settings()));
    if (c.signal == SIGTSTP) {
      session.Signal(SIGTSTP);
      ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'T'; }));
      EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
      session.Signal(SIGCONT);
      ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()); }));
    }
    if (c.signal == 0 || c.signal == SIGTSTP)
      session.Type("x");
    else
      session.Signal(c.signal);
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  }
}

// The terminal that keys come from, named as the file, is refused: the
// error screen, and any key ends it, as for the console's device word.
TEST(ViewerEndingTest, TheKeysOwnTerminalAsTheFileShowsTheErrorScreen) {
  for (const char* name : {"/dev/tty", "/proc/self/fd/0"}) {
    SCOPED_TRACE(name);
    PtySession session(PARCOURT_BINARY, {name});
    // Each of its lines is drawn whole on the blank screen.
    ASSERT_TRUE(session.WaitUntil([&] {
      for (const ScreenTexts::PlacedText& line : ScreenTexts::kErrorLines)
        if (session.Shown().find(line.Text) == std::string::npos) return false;
      return true;
    })) << session.Shown();
    ASSERT_TRUE(IsRaw(session.Settings()));
    session.Type("x");
    EXPECT_EQ(session.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  }
}

// Keys from another terminal than the one drawn on: that one is raw too
// while the program runs, and both get their settings back on an ending
// and on a fault alike.
TEST(ProgramEndTest, InputFromAnotherTerminalIsRawAndGivenBackOnEveryEnding) {
  struct Case {
    const char* name;
    int signal;
    int status;
  };
  const std::vector<Case> cases = {{"SIGTERM", SIGTERM, 0}, {"SIGSEGV", SIGSEGV, 128 + SIGSEGV}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OtherTerminal other;
    ASSERT_FALSE(other.Path().empty());
    PtySession session(Probe("probe_wait_keys"), {}, {.StdinPath = other.Path()});
    ASSERT_TRUE(session.WaitForReady());
    EXPECT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()) && IsRaw(other.Settings()); }));
    session.Signal(c.signal);
    EXPECT_EQ(session.ExitStatus(), c.status);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    EXPECT_TRUE(SameSettings(other.Settings(), other.Original()));
  }
}

// Keys from another terminal, a key typed there while the program was
// stopped, then killed (SIGTERM, then SIGCONT): nothing was asked of that
// terminal, so the end reads nothing from it, and the key stays there for
// whoever reads it next.
TEST(ProgramEndTest, AKeyTypedOnTheOtherInputTerminalStaysThereAtTheEnd) {
  OtherTerminal other;
  ASSERT_FALSE(other.Path().empty());
  PtySession session(Probe("probe_wait_keys"), {}, {.StdinPath = other.Path()});
  ASSERT_TRUE(session.WaitForReady());
  EXPECT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()) && IsRaw(other.Settings()); }));
  kill(session.Job(), SIGSTOP);
  ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'T'; }));
  other.Type("x");
  ASSERT_TRUE(session.WaitUntil([&] { return other.UnreadInput() == 1; }));
  session.Signal(SIGTERM);
  session.Signal(SIGCONT);
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_EQ(other.UnreadInput(), 1);
}

// Memory runs out as the first screen operation takes the terminal over:
// the settings already changed are still given back.
TEST(ProgramEndTest, LackOfMemoryAsTheTerminalIsTakenStillGivesItBack) {
  PtySession session(Probe("probe_take_without_memory"), {});
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original())) << ::testing::PrintToString(session.Shown());
}

// A fault in a run with no terminal at all (no controlling terminal, the
// output in a file) has nothing to give back: it dies of the signal at
// once, well within the half second that giving a terminal back may wait
// for a held one.
TEST(ProgramEndTest, AFaultWithNoTerminalToGiveBackDiesAtOnce) {
  constexpr auto kAtOnce = std::chrono::milliseconds(400);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    dup2(keys[0], 0);
    dup2(open("/dev/null", O_WRONLY), 1);
    close(keys[1]);
    Exec(Probe("probe_wait_keys"), {});
  }
  close(keys[0]);
  // Waiting for a key, its handlers in place.
  EXPECT_TRUE(PollUntil([&] { return CatchesSignal(child, SIGSEGV) && AsleepInPoll(child); }, kDeadline));
  const auto sent = std::chrono::steady_clock::now();
  kill(child, SIGSEGV);
  EXPECT_EQ(WaitForExit(child), 128 + SIGSEGV);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, kAtOnce);
  close(keys[1]);
}

// A termination that lands after a key wait has looked at the signals noted
// and before it sleeps still ends that wait at once: the run ends with
// status 0 and the terminal given back, without a key.
TEST(ProgramEndTest, ATerminationJustBeforeTheWaitSleepsEndsIt) {
  PtySession session(Probe("probe_signal_before_sleep"), {}, {.AnswerQueries = false});
  ASSERT_TRUE(session.WaitForReady());
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  EXPECT_TRUE(CursorShownAtTheEnd(session.Shown()));
}

}  // namespace
