/*
 * Compares terminals by device number, and reopens one by the path its descriptor resolves to.
 */
#include "console/tty/same_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

bool TerminalDeviceOf(int fd, unsigned int& device) {
  if (fd < 0 || !isatty(fd)) return false;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return true;
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  // Only when the ioctl fails: the node's own number, so /dev/tty no longer matches the terminal
  // behind it.
  device = static_cast<unsigned int>(status.st_rdev);
  return true;
}

}  // namespace

bool SameTerminal(int a, int b) {
  unsigned int first = 0;
  unsigned int second = 0;
  return TerminalDeviceOf(a, first) && TerminalDeviceOf(b, second) && first == second;
}

int OpenTerminalAgain(int fd, int flags) {
  char name[PATH_MAX];
  // ttyname_r reports failure as a positive error number, not -1.
  if (!isatty(fd) || ttyname_r(fd, name, sizeof name) != 0) return -1;
  return open(name, flags);
}
