#pragma once
// The state of the one error trap (unarmed, armed, busy) and the quiet
// writes of the program's own reports. Busy is never cleared during a run.

#include <string_view>

void ResetTrap();

// Writes all of bytes on fd 1, looping over short writes; a closed or
// broken standard output makes it give up without a word.
void WriteToStandardOutput(std::string_view bytes);
