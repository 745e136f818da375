#pragma once
// A program run on a pseudo-terminal whose other side the test plays: a
// one-job shell makes the program the foreground process group of the
// terminal and exits with its status, so that a stop is a real stop and
// job control works as at a shell. The test reads what the program writes
// to the terminal, types keys, sends signals, and reads the terminal's
// settings, also after the end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/escape_codes.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_answers.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

// The variables a run gets unless a test names its own.
inline std::vector<std::string> RunEnvironment() { return {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"}; }

// In a child: runs program with args and exactly the variables of
// environment; exits with 127 when it cannot.
[[noreturn]] inline void ExecProgram(const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

struct PtyOptions {
  // That file (or another terminal) instead of this terminal as standard
  // output or standard input.
  std::string StdoutPath{};
  std::string StdinPath{};
  // Standard input opened for reading only (else for reading and writing):
  // a pipe or FIFO then ends once its other writers have closed it.
  bool StdinReadOnly = false;
  // The job starts in the background, and the terminal stays the shell's
  // until Foreground().
  bool InBackground = false;
  // The folder the program starts in; empty: this process's.
  std::string WorkingDirectory{};
  // The variables of the run; empty gives a UTF-8 locale and TERM=xterm.
  std::vector<std::string> Environment{};
  // As an interactive shell does on each stop of the job: the terminal
  // taken back, the shell's own settings set on it (made by ShellSettings
  // from the terminal's first ones), and StopText written.
  bool TakeTerminalBackOnStop = false;
  std::function<termios(termios)> ShellSettings = [](termios first) { return first; };
  std::string StopText{};
  // The job's stack limit (the soft RLIMIT_STACK) in bytes; 0: inherited.
  rlim_t StackLimit = 0;
  // The terminal answers the start-up queries as soon as it reads them, as
  // a local xterm does (LocalXterm(): the cursor's place for the width
  // probe, one cell a glyph, then its device attributes), so that the end
  // never waits for an answer that is still due. Off for a terminal that
  // never answers, and for a test that plays the answers itself. A byte
  // typed while the fatal report waits for its key is that key, so its
  // tests keep the terminal silent too.
  bool AnswerQueries = true;
};

class PtySession {
 public:
  static constexpr auto kDeadline = std::chrono::seconds(10);

  PtySession(const std::string& program, const std::vector<std::string>& args, PtyOptions options = {}) {
    const Pty pty = OpenPty();
    master_ = pty.Master;
    const int slave = OpenSlave(pty, SizeOf(25, 80));
    if (slave < 0) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    slave_ = slave;                  // kept open: the settings can be read after the end
    original_ = SettingsOf(slave_);  // before the program can change them
    if (options.Environment.empty()) options.Environment = RunEnvironment();
    int ready[2];
    int go[2];
    int jobPipe[2];
    int commands[2];
    int stops[2];
    // None of them reaches a program: sessions may start side by side, and
    // the program of one must not hold the pipes of another.
    for (int* ends : {ready, go, jobPipe, commands, stops})
      if (pipe2(ends, O_CLOEXEC) != 0) return;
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
        rlimit stack{};
        if (options.StackLimit != 0 && getrlimit(RLIMIT_STACK, &stack) == 0) {
          stack.rlim_cur = options.StackLimit;
          setrlimit(RLIMIT_STACK, &stack);
        }
        char byte;
        [[maybe_unused]] ssize_t got = read(go[0], &byte, 1);
        if (ready[1] == 3)
          fcntl(3, F_SETFD, 0);
        else
          dup2(ready[1], 3);
        if (!options.StdoutPath.empty()) dup2(open(options.StdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        if (!options.StdinPath.empty())
          dup2(open(options.StdinPath.c_str(), (options.StdinReadOnly ? O_RDONLY : O_RDWR) | O_NOCTTY), 0);
        if (!options.WorkingDirectory.empty() && chdir(options.WorkingDirectory.c_str()) != 0) _exit(127);
        ExecProgram(program, args, options.Environment);
      }
      setpgid(job, job);
      char jobText[32];
      const int jobLength = std::snprintf(jobText, sizeof jobText, "%d", static_cast<int>(job));
      [[maybe_unused]] ssize_t told = write(jobPipe[1], jobText, static_cast<size_t>(jobLength));
      signal(SIGTTOU, SIG_IGN);
      if (!options.InBackground) tcsetpgrp(0, job);
      // The shell's own settings come from the terminal's first ones, read
      // before the job may start and change them.
      const termios own = options.ShellSettings(SettingsOf(0));
      [[maybe_unused]] ssize_t sent = write(go[1], "g", 1);
      close(ready[1]);
      RunJobControl(job, commands[0], stops[1], options, own);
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
    answerQueries_ = options.AnswerQueries;
  }

  ~PtySession() {
    if (shell_ > 0 && !Ended()) {
      if (job_ > 0) kill(-job_, SIGKILL);  // the whole job: a script and what it runs
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, readyFd_, commandsFd_, stopsFd_})
      if (fd >= 0) close(fd);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool Started() const { return job_ > 0; }

  // Reads what the program writes until condition holds (true) or the
  // deadline passes (false). It looks four times a millisecond: a run lasts
  // a few milliseconds and waits several times, each wait ending half an
  // interval late on average.
  bool WaitUntil(const std::function<bool()>& condition) {
    return PollUntil([&] { return Drain(), condition(); }, kDeadline, std::chrono::microseconds(250));
  }

  // The probe's process id, written on descriptor 3 once its screen is up.
  bool WaitForReady() {
    std::string text;
    const bool ok = WaitUntil([&] {
      char buffer[32];
      const ssize_t got = read(readyFd_, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
      return text.find('\n') != std::string::npos;
    });
    return ok && static_cast<pid_t>(std::atoi(text.c_str())) == job_;
  }

  // Keys typed at the terminal.
  void Type(std::string_view bytes) { WriteAll(master_, bytes); }
  // Types bytes, then gives the program a moment to take them before
  // anything else is typed: far less than its lone-Esc wait, so the parts
  // of one sequence still make one, only arriving apart.
  void TypePart(std::string_view bytes) {
    Type(bytes);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (UnreadInput() > 0 && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 0);
  }
  void Signal(int signal) { kill(job_, signal); }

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

  // Whether the program has ended; notes its status (128 + n for a death
  // by signal n).
  bool Ended() {
    if (ended_) return true;
    if (shell_ <= 0) return false;
    int raw = 0;
    if (waitpid(shell_, &raw, WNOHANG) != shell_) return false;
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }
  // The exit status once the program has ended, all it wrote read; -1
  // when it did not end before the deadline (it is killed then).
  int ExitStatus() {
    if (!WaitUntil([&] { return Ended(); })) return -1;
    Drain();
    return status_;
  }
  // Types bytes again and again until the program ends: for a wait that
  // may discard what was typed before it began.
  int ExitStatusTypingKeys(std::string_view bytes) {
    if (!WaitUntil([&] {
          if (Ended()) return true;
          Type(bytes);
          poll(nullptr, 0, 20);
          return false;
        }))
      return -1;
    Drain();
    return status_;
  }

  // The program waits for a key: it has read everything typed (its read
  // count grew past readsBefore), all it wrote has been read here, and it
  // sleeps in poll. Or it has ended.
  bool WaitUntilIdleOrEnded(long readsBefore) {
    return WaitUntil([&] {
      if (Ended()) return true;
      int unwritten = 0;
      ioctl(master_, FIONREAD, &unwritten);
      return ReadCalls() > readsBefore && UnreadInput() == 0 && unwritten == 0 && AsleepInPoll(job_);
    });
  }
  long ReadCalls() const { return ReadCallsOf(job_); }

  // Output of the terminal suspended (TCOOFF) or resumed, as another
  // process or a stalled connection does.
  void HoldOutput(bool hold) { tcflow(slave_, hold ? TCOOFF : TCOON); }
  // The terminal made rows by columns, as a window resized: its foreground
  // process group gets SIGWINCH.
  void Resize(int rows, int columns) {
    const winsize size = SizeOf(rows, columns);
    ioctl(slave_, TIOCSWINSZ, &size);
  }
  // Bytes typed that the program has not read yet.
  int UnreadInput() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }

  termios Settings() const { return SettingsOf(slave_); }
  const termios& Original() const { return original_; }
  pid_t Job() const { return job_; }
  // Everything the program wrote to the terminal so far.
  const std::string& Shown() const { return shown_; }

 private:
  void Drain() {
    shown_ += ReadAllFrom(master_);
    if (answerQueries_) AnswerQueries();
  }

  // Answers each start-up query written since the last look, in order.
  void AnswerQueries() {
    using escape_codes::kCursorQuery;
    using escape_codes::kDeviceAttributesQuery;
    for (;;) {
      const std::size_t cursor = shown_.find(kCursorQuery, unanswered_);
      const std::size_t attributes = shown_.find(kDeviceAttributesQuery, unanswered_);
      if (cursor == std::string::npos && attributes == std::string::npos) break;
      if (cursor < attributes) {
        const terminal_model::TerminalModel screen =
            terminal_model::ReadScreen(std::string_view(shown_).substr(0, cursor));
        Type(AnswerCsi(std::to_string(screen.Row) + ";" + std::to_string(screen.Column) + "R"));
        unanswered_ = cursor + kCursorQuery.size();
      } else {
        Type(LocalXterm().Whole());
        unanswered_ = attributes + kDeviceAttributesQuery.size();
      }
    }
    // A query may still be coming in part: its first bytes are looked at again.
    const std::size_t partial = kCursorQuery.size() - 1;
    if (shown_.size() > partial) unanswered_ = std::max(unanswered_, shown_.size() - partial);
  }

  // The shell's loop: tells each stop of the job on stops (taking the
  // terminal back first when told to), obeys the
  // commands of Foreground() and Background(), and exits with the job's
  // status.
  [[noreturn]] static void RunJobControl(pid_t job, int commands, int stops, const PtyOptions& options,
                                         const termios& own) {
    // Every change of the job's state wakes the loop at once: SIGCHLD is
    // taken only inside the wait, so none comes between the look and it.
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigset_t inTheWait;
    sigprocmask(SIG_BLOCK, &childSignal, &inTheWait);
    sigdelset(&inTheWait, SIGCHLD);
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    sigaction(SIGCHLD, &wake, nullptr);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
        if (WIFSTOPPED(status)) {
          if (options.TakeTerminalBackOnStop) {
            tcsetpgrp(0, getpgrp());
            tcsetattr(0, TCSANOW, &own);
            WriteAll(1, options.StopText);
          }
          const auto signal = static_cast<unsigned char>(WSTOPSIG(status));
          [[maybe_unused]] ssize_t told = write(stops, &signal, 1);
        }
      }
      pollfd command{commands, POLLIN, 0};
      char what = 0;
      const timespec limit{0, 10'000'000};
      if (ppoll(&command, 1, &limit, &inTheWait) != 1) continue;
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
  int status_ = -1;
  bool answerQueries_ = true;
  std::size_t unanswered_ = 0;  // where the queries not answered yet may start
  termios original_{};
  std::string shown_;
};
