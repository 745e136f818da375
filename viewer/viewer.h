#pragma once
// The viewer: program entry, error screen, pager and page history.

#include <string>

extern std::string FileName;  // from the command tail, for the whole run
extern std::string LastKey;   // the last key string read, empty at start

void ProgramEntry();
[[noreturn]] void ErrorScreen();
void Pager();
void WaitForKey();
