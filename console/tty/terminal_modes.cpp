#include "console/tty/terminal_modes.h"

namespace {

// What every mode here clears: no line editing and no echo.
constexpr tcflag_t kLineEditing = ICANON | ECHO;
// No echo of line feeds, no signal or literal-next characters: Ctrl-C,
// Ctrl-Z and Ctrl-V arrive as bytes.
constexpr tcflag_t kInputCharacters = ECHONL | ISIG | IEXTEN;
// No break handling, no stripping, no CR/NL translation, no XON/XOFF from
// the keyboard.
constexpr tcflag_t kInputTranslation = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;

termios OneByteAtATime(termios mode) {
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

termios RawMode(termios mode) {
  mode.c_iflag &= ~(kInputTranslation | IXOFF);  // IXOFF: the terminal is never sent XOFF either
  mode.c_oflag &= ~tcflag_t{OPOST};              // output bytes as written: the renderer places every cell
  mode.c_lflag &= ~(kLineEditing | kInputCharacters);
  mode.c_cflag &= ~tcflag_t{CSIZE | PARENB};  // eight data bits, no parity: bytes 128-255 intact
  mode.c_cflag |= CS8;
  return OneByteAtATime(mode);
}

termios RawInputMode(termios mode) {
  mode.c_iflag &= ~kInputTranslation;
  mode.c_lflag &= ~(kLineEditing | kInputCharacters);
  return OneByteAtATime(mode);
}

termios UnechoedMode(termios mode) {
  // Signal characters, input translation and output processing stay as
  // found: the key only has to be awaited.
  mode.c_lflag &= ~kLineEditing;
  return OneByteAtATime(mode);
}
