#pragma once
// Giving the terminal back from the handler of a fault signal, where only
// async-signal-safe calls may be made: the terminal (terminal.cpp) keeps
// here what that takes, in step with every change it makes, and the
// handler (signals.cpp) only reads it.

#include <termios.h>

#include <string_view>

// How long giving the terminal back waits for it to take the restore
// codes: a terminal whose output is held gets its settings back, and the
// codes are dropped after this.
inline constexpr int kRestoreWriteWaitMilliseconds = 500;

// What the terminal's changes take to undo: the settings to set again on
// the terminal and on another input terminal (nullptr: not changed), and
// the codes to write. Called from the main flow only; longer codes are cut.
void PrepareEmergencyRestore(int fd, const termios* settings, int inputFd, const termios* inputSettings,
                             std::string_view codes) noexcept;
// Nothing to undo (any more).
void ForgetEmergencyRestore() noexcept;

// For the handler: the prepared settings set again and the codes written,
// within kRestoreWriteWaitMilliseconds. Does nothing the second time, nor
// while the main flow is changing what is prepared.
void EmergencyRestoreTerminal() noexcept;
