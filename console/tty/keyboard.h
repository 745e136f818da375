#pragma once
// Keys as key strings: empty (no key), one byte (a character key in code
// page 850) or two bytes (0, then the PC scan code of an extended key).

#include <functional>
#include <optional>
#include <string>

#include "console/keys/key_decoder.h"

// Start-up: decide once whether keys come from the console (standard input
// is a terminal) or from redirected standard input.
void InitKeyboard();

// The next key string. With the console, a call that finds no byte pending
// presents the screen and sleeps in poll(2) until a byte, a signal or the
// lone-Esc timeout; it returns the empty string for a keystroke without a key
// string. With redirected input: one byte per call; the end of the input
// ends the program (EndProgram).
std::string ReadKey();

// Tests: take keys from a script instead of standard input. The reader
// returns the next key string; it ends the program itself when it runs out.
using KeyReader = std::function<std::string()>;
void SetKeyReaderForTest(KeyReader reader);
// Whether keys come from such a script.
bool KeysFromScript();

// Tests: read keys from fd instead of standard input, deciding console or
// redirected input for it as InitKeyboard does for standard input. Console
// input is decoded with options when given, else with the console's settings.
void InitKeyboardForTest(int fd, std::optional<KeyDecoderOptions> options = std::nullopt);
