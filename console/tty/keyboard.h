#pragma once
// Keys as key strings: empty (no key), one byte (a character key in code
// page 850) or two bytes (0, then the PC scan code of an extended key), from
// the key source installed at start-up (key_input.h).

#include <string>

// The next key string. From a terminal, a call that finds no keystroke
// complete presents the screen and sleeps until a byte, a signal or the
// lone-Esc timeout; it returns the empty string for a keystroke without a key
// string (the terminal's answers among them, which are acted on). From a file
// or a pipe: one byte per call; the end of the input ends the program
// (EndProgram).
std::string ReadKey();
