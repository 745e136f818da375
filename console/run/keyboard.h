#pragma once
// Keys as the viewer reads them: key strings (key_wait.h), and the end of
// the program when no key can come any more.

#include <string>

// The next key string: empty for a keystroke without one, one byte for a
// character key, 0 and a scan code for an extended key. When the key input
// has ended (redirected keys run out, the terminal hung up) or a termination
// signal came, the program ends (EndProgram) instead.
std::string ReadKey();
