#include "console/tty/saved_settings.h"

#include <unistd.h>

#include "console/tty/terminal_calls.h"

bool SavedSettings::Save(int fd) {
  if (!GetTerminalSettings(fd, settings_)) return false;
  fd_ = fd;
  return true;
}

bool SavedSettings::Set(const termios& mode) const {
  return Saved() && RepeatUntilTermination([&] { return tcsetattr(fd_, TCSANOW, &mode); }) == 0;
}

bool SavedSettings::GiveBack(bool discardInput) const noexcept {
  if (!Saved()) return true;
  const NoStopOnTerminalCalls noStop;
  // A terminal that is not the controlling one has no foreground: it is
  // always ours.
  const pid_t owner = tcgetpgrp(fd_);
  if (owner >= 0 && owner != getpgrp()) return true;
  if (discardInput) FlushTerminalInput(fd_);
  return SetTerminalSettings(fd_, TCSANOW, settings_);
}
