#pragma once
// Calls on a terminal's settings, repeated after an interruption. A process
// in the background that changes its terminal is stopped by SIGTTOU; once it
// is continued (a handler runs for SIGCONT) the call fails with EINTR having
// changed nothing, and only the repeat, in the foreground, does the work.

#include <pthread.h>
#include <termios.h>

#include <cerrno>
#include <csignal>

#include "console/tty/signals.h"

template <class Call>
int RepeatWhileInterrupted(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// The same until a termination signal is noted, and not tried at all once
// one is: from the background each try stops the process, and kill
// continues it with SIGTERM noted, which must end the tries, not start one
// more. -1 with errno EINTR then.
template <class Call>
int RepeatUntilTermination(Call call) {
  while (!TerminationNoted()) {
    const int result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
  errno = EINTR;
  return -1;
}

inline bool GetTerminalSettings(int fd, termios& settings) {
  return RepeatWhileInterrupted([&] { return tcgetattr(fd, &settings); }) == 0;
}

inline bool SetTerminalSettings(int fd, int when, const termios& settings) {
  return RepeatWhileInterrupted([&] { return tcsetattr(fd, when, &settings); }) == 0;
}

inline bool FlushTerminalInput(int fd) {
  return RepeatWhileInterrupted([&] { return tcflush(fd, TCIFLUSH); }) == 0;
}

// While alive, the program's own calls on the terminal never stop it: a
// process in the background that changes its terminal (or writes to it,
// with TOSTOP) is stopped by SIGTTOU unless the signal is blocked, and then
// the call goes through; one that reads it is stopped by SIGTTIN unless
// that is blocked, and then the read fails. For giving the terminal back,
// which must finish wherever it runs: stopped in its middle (the end's
// read of an answer still due, say), it would finish after the continue
// and then stop the program for good.
class NoStopOnTerminalCalls {
 public:
  NoStopOnTerminalCalls() noexcept {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTTOU);
    sigaddset(&stops, SIGTTIN);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~NoStopOnTerminalCalls() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  NoStopOnTerminalCalls(const NoStopOnTerminalCalls&) = delete;
  NoStopOnTerminalCalls& operator=(const NoStopOnTerminalCalls&) = delete;

 private:
  sigset_t before_{};
};
