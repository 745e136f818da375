#pragma once
// Pseudo-terminals for the tests: the master side, where a test plays the
// terminal, and the slave side, which the code under test takes as its
// terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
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
  // ptsname_r, not ptsname: sessions are made on several threads at once,
  // and ptsname's one buffer would give one of them another pair's name.
  char name[64];
  if (ptsname_r(pty.Master, name, sizeof name) == 0) pty.SlaveName = name;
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

// Everything the child wrote on the pty, until the child has ended.
inline std::string ReadUntilChildEnds(int master, pid_t child, int& status) {
  std::string out;
  bool ended = false;
  for (;;) {
    pollfd wait{master, POLLIN, 0};
    int ready = poll(&wait, 1, ended ? 0 : 50);
    if (ready > 0 && (wait.revents & POLLIN)) {
      char buffer[4096];
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        out.append(buffer, static_cast<size_t>(got));
        continue;
      }
    }
    if (ended) return out;
    ended = waitpid(child, &status, WNOHANG) == child;
  }
}

struct SessionRun {
  bool Started = false;  // the pty was made and the child forked
  std::string Shown;     // everything the child wrote on the pty
  int Status = 0;        // its wait status
};

// Runs body in a forked child that is a new session on a 30x100 pty, its
// standard output elsewhere; the child exits with what body returns.
inline SessionRun RunInPtySession(const std::function<int(int slave)>& body) {
  SessionRun run;
  Pty pty = OpenPty();
  if (pty.SlaveName.empty()) return run;
  const pid_t child = fork();
  if (child < 0) {
    close(pty.Master);
    return run;
  }
  if (child == 0) _exit(body(BecomeSessionOnPty(pty, false, SizeOf(30, 100))));
  run.Started = true;
  run.Shown = ReadUntilChildEnds(pty.Master, child, run.Status);
  close(pty.Master);
  return run;
}
