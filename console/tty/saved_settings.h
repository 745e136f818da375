#pragma once
// A terminal's settings as they were found, and the one way this program
// changes them and gives them back: the terminal drawn on and another input
// terminal (terminal.h), a terminal opened as the shown file
// (binary_file.h), the fatal report's key wait.

#include <termios.h>

class SavedSettings {
 public:
  // Saves fd's settings as they are; false, and nothing saved, when fd is
  // no terminal.
  bool Save(int fd);
  bool Saved() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const termios& Settings() const { return settings_; }

  // Sets mode (made from the saved settings) on the terminal, at once:
  // output already written was processed as it was written, and waiting for
  // it to drain would wait as long as the terminal's output is held. From
  // the background each try stops the program until it is in the foreground
  // again; a termination noted before or meanwhile ends the tries, and the
  // settings are left alone. Whether mode was set.
  bool Set(const termios& mode) const;

  // Sets the saved settings again, at once, never stopped by SIGTTOU: in the
  // background the settings are the foreground's (a shell that took the
  // terminal back has set its own), and are left alone. discardInput: the
  // bytes typed and not read are dropped first. Whether the settings are
  // the saved ones or the foreground's now (false when setting them failed).
  bool GiveBack(bool discardInput = false) const noexcept;

 private:
  int fd_ = -1;
  termios settings_{};
};
