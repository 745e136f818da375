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

#include "console/screen/terminal_codes.h"
#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_settings.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

constexpr std::string_view kEscKey = "\x1b";

std::string Probe(const char* name) { return std::string(PROBES_DIR) + "/" + name; }

char** Environment() {
  static std::vector<std::string> strings = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
  static std::vector<char*> pointers;
  if (pointers.empty()) {
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  return pointers.data();
}

// environment: the variables of the run; empty gives Environment().
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), environment.empty() ? Environment() : envp.data());
  _exit(127);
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
  char path[] = "/tmp/process_test_XXXXXX";
  const int file = mkstemp(path);
  const pid_t child = fork();
  if (child == 0) {
    dup2(stdinFd, 0);
    dup2(file, 1);
    Exec(program, args, environment);
  }
  close(file);
  Outcome outcome{WaitForExit(child), ReadWholeFile(path)};
  unlink(path);
  return outcome;
}

// A program on a pseudo-terminal, run by a one-job shell that makes it the
// foreground process group and exits with its status.
class PtySession {
 public:
  // stdoutPath, stdinPath: that file (or another terminal) instead of this
  // terminal as standard output or standard input.
  // inBackground: the job starts in the background, and the terminal stays
  // the shell's until Foreground().
  PtySession(const std::string& program, const std::vector<std::string>& args,
             const std::string& stdoutPath = "", const std::string& stdinPath = "", bool inBackground = false) {
    const Pty pty = OpenPty();
    master_ = pty.Master;
    const int slave = OpenSlave(pty, SizeOf(25, 80));
    if (slave < 0) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    slave_ = slave;  // kept open: the settings can be read after the end
    original_ = SettingsOf(slave_);  // before the program can change them
    int ready[2];
    int go[2];
    int jobPipe[2];
    int commands[2];
    int stops[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(jobPipe) != 0 || pipe(commands) != 0 || pipe(stops) != 0) return;
    shell_ = fork();
    if (shell_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master_);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        // A death by a fault signal leaves no core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        char byte;
        [[maybe_unused]] ssize_t got = read(go[0], &byte, 1);
        dup2(ready[1], 3);
        if (!stdoutPath.empty()) {
          const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          dup2(out, 1);
        }
        if (!stdinPath.empty()) {
          const int in = open(stdinPath.c_str(), O_RDWR | O_NOCTTY);
          dup2(in, 0);
        }
        Exec(program, args);
      }
      setpgid(job, job);
      char jobText[32];
      const int jobLength = std::snprintf(jobText, sizeof jobText, "%d", static_cast<int>(job));
      [[maybe_unused]] ssize_t told = write(jobPipe[1], jobText, static_cast<size_t>(jobLength));
      signal(SIGTTOU, SIG_IGN);
      if (!inBackground) tcsetpgrp(0, job);
      [[maybe_unused]] ssize_t sent = write(go[1], "g", 1);
      close(ready[1]);
      RunJobControl(job, commands[0], stops[1]);
    }
    close(go[0]);
    close(go[1]);
    close(ready[1]);
    close(jobPipe[1]);
    close(commands[0]);
    close(stops[1]);
    commandsFd_ = commands[1];
    stopsFd_ = stops[0];
    fcntl(stopsFd_, F_SETFL, O_NONBLOCK);
    char jobText[32] = {};
    if (read(jobPipe[0], jobText, sizeof jobText - 1) > 0) job_ = static_cast<pid_t>(std::atoi(jobText));
    close(jobPipe[0]);
    readyFd_ = ready[0];
    fcntl(readyFd_, F_SETFL, O_NONBLOCK);
  }

  ~PtySession() {
    if (shell_ > 0 && !ended_) {
      if (job_ > 0) kill(job_, SIGKILL);
      WaitForExit(shell_);
    }
    for (int fd : {master_, slave_, readyFd_, commandsFd_, stopsFd_})
      if (fd >= 0) close(fd);
  }

  // Job control as a shell does it: the terminal given to the job and the
  // job continued (fg), or the terminal taken back and the job continued
  // in the background (bg).
  void Foreground() { [[maybe_unused]] ssize_t sent = write(commandsFd_, "f", 1); }
  void Background() { [[maybe_unused]] ssize_t sent = write(commandsFd_, "b", 1); }

  // The signal of the job's next stop that the shell saw; 0 when none came
  // before the deadline.
  int NextStopSignal() {
    unsigned char signal = 0;
    WaitUntil([&] { return read(stopsFd_, &signal, 1) == 1; });
    return signal;
  }

  // Reads what the terminal shows until condition holds or the deadline passes.
  bool WaitUntil(const std::function<bool()>& condition) {
    return PollUntil([&] { return Drain(), condition(); }, kDeadline, std::chrono::milliseconds(5));
  }

  // The probe's process id, written once its screen is up.
  bool WaitForReady() {
    std::string text;
    const bool ok = WaitUntil([&] {
      char buffer[32];
      const ssize_t got = read(readyFd_, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, got);
      return text.find('\n') != std::string::npos;
    });
    return ok && static_cast<pid_t>(std::atoi(text.c_str())) == job_;
  }

  void Type(std::string_view bytes) { [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size()); }
  void Signal(int signal) { kill(job_, signal); }

  termios Settings() const { return SettingsOf(slave_); }
  const termios& Original() const { return original_; }

  int ExitStatus() {
    const int status = WaitForExit(shell_);
    ended_ = true;
    Drain();
    return status;
  }

  // Sends bytes again and again until the program ends: for a wait that
  // may discard what was typed before it began.
  int ExitStatusTypingKeys(std::string_view bytes) {
    int status = -1;
    WaitUntil([&] {
      int raw = 0;
      if (waitpid(shell_, &raw, WNOHANG) == shell_) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return true;
      }
      Type(bytes);
      poll(nullptr, 0, 20);
      return false;
    });
    if (status < 0) status = WaitForExit(shell_);
    ended_ = true;
    return status;
  }

  // Output of the terminal suspended (TCOOFF) or resumed, as another
  // process or a stalled connection does.
  void HoldOutput(bool hold) { tcflow(slave_, hold ? TCOOFF : TCOON); }
  // Bytes typed that the program has not read yet.
  int UnreadInput() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }

  pid_t Job() const { return job_; }
  const std::string& Shown() const { return shown_; }

 private:
  void Drain() { shown_ += ReadAllFrom(master_); }

  // The shell's loop: tells each stop of the job on stops, obeys the
  // commands of Foreground() and Background(), and exits with the job's
  // status.
  [[noreturn]] static void RunJobControl(pid_t job, int commands, int stops) {
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
        if (WIFSTOPPED(status)) {
          const auto signal = static_cast<unsigned char>(WSTOPSIG(status));
          [[maybe_unused]] ssize_t told = write(stops, &signal, 1);
        }
      }
      pollfd command{commands, POLLIN, 0};
      char what = 0;
      if (poll(&command, 1, 10) != 1) continue;
      if (read(commands, &what, 1) != 1) {
        commands = -1;  // the test is done with it; only the job's end is awaited
        continue;
      }
      tcsetpgrp(0, what == 'f' ? job : getpgrp());
      kill(-job, SIGCONT);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int readyFd_ = -1;
  int commandsFd_ = -1;
  int stopsFd_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool ended_ = false;
  termios original_{};
  std::string shown_;
};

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
  return SetLast(shown, TerminalCodes::kShowCursor, TerminalCodes::kHideCursor);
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
  char path[] = "/tmp/process_test_XXXXXX";
  close(mkstemp(path));
  PtySession session(Probe("probe_fail_unarmed"), {}, path);
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_TRUE(std::regex_match(ReadWholeFile(path), kReportInUtf8));
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  unlink(path);
}

TEST(FatalReportTest, BrokenOutputPipeFailsQuietly) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  const pid_t child = fork();
  if (child == 0) {
    dup2(DevNull(), 0);
    dup2(pipeFds[1], 1);
    Exec(Probe("probe_fail_unarmed"), {});
  }
  close(pipeFds[1]);
  EXPECT_EQ(WaitForExit(child), 0);
}

TEST(FatalReportTest, OnTheTerminalPromptsAndEndsAfterOneKey) {
  PtySession session(Probe("probe_fail_unarmed"), {});
  const std::string prompt = "Appuyez sur une touche pour retourner au syst\xC3\xA8me";
  ASSERT_TRUE(session.WaitUntil([&] { return session.Shown().find(prompt) != std::string::npos; }))
      << session.Shown();
  EXPECT_NE(session.Shown().find("Fichier non trouv\xC3\xA9 dans ligne 0 de module PARCOURT"),
            std::string::npos);
  EXPECT_EQ(session.ExitStatusTypingKeys("x"), 0);
  EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
}

TEST(FatalReportTest, OverTheGridGivesTheTerminalBackOnEveryWayOutOfTheKeyWait) {
  struct Case {
    const char* name;
    bool stop;  // stopped and continued while the key is awaited
    int end;    // 0: a key
  };
  const std::vector<Case> cases = {
      {"key", false, 0},
      {"stop and continue, then key", true, 0},
      {"stop and continue, then SIGTERM", true, SIGTERM},
  };
  const std::string prompt = "Appuyez sur une touche pour retourner au syst\xC3\xA8me";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(Probe("probe_fatal_on_console"), {});
    ASSERT_TRUE(session.WaitUntil([&] { return session.Shown().find(prompt) != std::string::npos; }))
        << session.Shown();
    EXPECT_NE(session.Shown().find("Appel de fonction interdit dans ligne 0 de module PARCOURT"),
              std::string::npos);
    // Asleep after the prompt: in the key wait.
    ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'S'; }));
    ASSERT_TRUE(IsRaw(session.Settings()));
    if (c.stop) {
      session.Signal(SIGTSTP);
      ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'T'; }));
      EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
      session.Signal(SIGCONT);
      ASSERT_TRUE(session.WaitUntil([&] {
        return ProcessState(session.Job()) == 'S' && IsRaw(session.Settings());
      }));
    }
    if (c.end == 0) {
      EXPECT_EQ(session.ExitStatusTypingKeys("x"), 0);
    } else {
      session.Signal(c.end);
      EXPECT_EQ(session.ExitStatus(), 0);
    }
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
  }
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

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  termios original_{};
  std::string shown_;
};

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
    PtySession session(Probe(c.probe), {}, c.outputOther ? other.Path() : "",
                       c.inputOther ? other.Path() : "");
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
  const Outcome outcome =
      RunToFile(Probe("probe_out_of_memory"), {"a-name-long-enough-to-need-memory.txt"}, DevNull());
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
    const Outcome outcome = RunToFile(Probe("probe_out_of_memory"),
                                      {"a-name-long-enough-to-need-memory.txt"}, DevNull(), c.environment);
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
  const Outcome outcome = RunToFile(Probe("probe_out_of_memory"), {"a-name-long-enough-to-need-memory.txt"},
                                    DevNull(), {std::string("LC_ALL=") + kLatin1});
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
      {"SIGUSR1", SIGUSR1, false},    {"SIGUSR2", SIGUSR2, false},   {"SIGALRM", SIGALRM, false},
      {"SIGXCPU", SIGXCPU, false},    {"SIGXFSZ", SIGXFSZ, false},   {"SIGVTALRM", SIGVTALRM, false},
      {"SIGPROF", SIGPROF, false},    {"SIGPWR", SIGPWR, false},     {"SIGIO", SIGIO, false},
      {"SIGSTKFLT", SIGSTKFLT, false}, {"SIGSYS", SIGSYS, false},    {"SIGTRAP", SIGTRAP, false},
      {"SIGRTMIN", SIGRTMIN, false},  {"SIGRTMAX", SIGRTMAX, false}, {"SIGSEGV", SIGSEGV, true},
      {"SIGBUS", SIGBUS, true},       {"SIGILL", SIGILL, true},      {"SIGFPE", SIGFPE, true},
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
    EXPECT_TRUE(SetLast(session.Shown(), TerminalCodes::kAutowrapOn, TerminalCodes::kAutowrapOff));
  }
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryTree tree;
    const std::string path = tree.Write("readme.txt", text);
    PtySession session(PARCOURT_BINARY, {path}, "", "", c.startInBackground);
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
  }
}

// The next page is drawn into a terminal whose output is held: the write
// waits, and a termination signal still ends the program with the settings
// given back. The restore codes cannot reach a held terminal; they are
// dropped after a short wait instead of holding the end.
TEST(ViewerEndingTest, HeldTerminalOutputDoesNotHoldTheEnd) {
  std::string text;
  for (int line = 1; line <= 70; ++line) text += "Ligne " + std::to_string(line) + "\r\n";
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TemporaryTree tree;
    const std::string path = tree.Write("readme.txt", text);
    PtySession session(PARCOURT_BINARY, {path});
    ASSERT_TRUE(session.WaitUntil([&] { return session.Shown().find("< Page") != std::string::npos; }));
    ASSERT_TRUE(IsRaw(session.Settings()));
    session.HoldOutput(true);
    session.Type(" ");
    // The key is read, and the program sleeps: in the write of page 2.
    ASSERT_TRUE(session.WaitUntil(
        [&] { return session.UnreadInput() == 0 && ProcessState(session.Job()) == 'S'; }));
    session.Signal(signal);
    const int status = session.ExitStatus();
    const termios settings = session.Settings();
    session.HoldOutput(false);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(SameSettings(settings, session.Original()));
    EXPECT_EQ(ReadWholeFile(path), text);
  }
}

TEST(ViewerEndingTest, ErrorScreenEndsAndGivesTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;  // 0: any key
  };
  const std::vector<Case> cases = {
      {"key", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"stop and continue, then key", SIGTSTP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(PARCOURT_BINARY, {"/no/such/directory/file.txt"});
    ASSERT_TRUE(session.WaitUntil([&] {
      return session.Shown().find("PARCOURT.EXE") != std::string::npos;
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

}  // namespace
