#pragma once
// Keys as key strings, from the key source installed at start-up
// (key_input.h): empty (a keystroke without key string), one byte (a
// character key in code page 850) or two bytes (0, then the PC scan code of
// an extended key).

#include <optional>
#include <string>

// The next key string. From a terminal, a call that finds no keystroke
// complete presents the screen and sleeps until a byte, a signal or the
// lone-Esc timeout; a keystroke without key string (the terminal's answers
// among them, which are acted on) gives the empty string. From a file or a
// pipe: one byte per call. Nothing once no key can come: the input ended,
// hung up or failed, or a termination signal was noted.
std::optional<std::string> NextKey();
