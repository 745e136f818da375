#pragma once
// The three terminal modes this program sets, side by side in
// terminal_modes.cpp. Each starts from the settings found and changes only
// the flags it names; every one reads a byte at a time (VMIN 1, VTIME 0).

#include <termios.h>

// The console while the grid is shown: bytes pass unchanged both ways.
termios RawMode(termios mode);
// A terminal opened as the shown file: its input bytes unchanged; its
// output settings are left alone.
termios RawInputMode(termios mode);
// The fatal report's key wait: one key, not echoed; everything else as found.
termios UnechoedMode(termios mode);
