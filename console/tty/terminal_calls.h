#pragma once
// Calls on a terminal's settings, repeated after an interruption. A process
// in the background that changes its terminal is stopped by SIGTTOU; once it
// is continued (a handler runs for SIGCONT) the call fails with EINTR having
// changed nothing, and only the repeat, in the foreground, does the work.

#include <termios.h>

#include <cerrno>

template <class Call>
int RepeatWhileInterrupted(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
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
