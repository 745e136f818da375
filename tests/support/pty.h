#pragma once
// Pseudo-terminals for the tests: the master side, where a test plays the
// terminal, and the slave side, which the code under test takes as its
// terminal.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>

struct Pty {
  int Master = -1;
  std::string SlaveName;  // empty when the pair could not be made
};

// A new pair; the slave side is not opened yet.
inline Pty OpenPty() {
  Pty pty;
  pty.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.Master < 0 || grantpt(pty.Master) != 0 || unlockpt(pty.Master) != 0) return pty;
  if (const char* name = ptsname(pty.Master)) pty.SlaveName = name;
  return pty;
}

// The slave side opened, never as a controlling terminal; -1 on failure.
// With a size, the terminal takes that size.
inline int OpenSlave(const Pty& pty, std::optional<winsize> size = std::nullopt) {
  if (pty.SlaveName.empty()) return -1;
  const int slave = open(pty.SlaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0 && size) ioctl(slave, TIOCSWINSZ, &*size);
  return slave;
}

inline winsize SizeOf(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return size;
}

// In a forked child: a new session whose controlling terminal is the pty's
// slave, standard output on /dev/null, and standard input the pty when
// keysFromPty, else /dev/null too (so that the console must find /dev/tty).
// Returns the slave's descriptor; the child exits with 100 when it fails.
inline int BecomeSessionOnPty(const Pty& pty, bool keysFromPty, std::optional<winsize> size = std::nullopt) {
  setsid();
  signal(SIGHUP, SIG_IGN);
  const int slave = open(pty.SlaveName.c_str(), O_RDWR);
  if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(100);
  close(pty.Master);
  const int null = open("/dev/null", O_RDWR);
  dup2(keysFromPty ? slave : null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (size) ioctl(slave, TIOCSWINSZ, &*size);
  return slave;
}
