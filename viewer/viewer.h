#pragma once
// The viewer: program entry, error screen, pager and page history.

#include <string>

extern std::string FileName;  // from the command tail, for the whole run
extern std::string LastKey;   // the last key string read, empty at start

// The entry: the file named by the command tail, through ViewFile.
void ProgramEntry();
// Everything the entry does once it has the name: blank screen, trap armed,
// the file opened and paged through, the end.
void ViewFile(const std::string& name);
[[noreturn]] void ErrorScreen();
void Pager();
void WaitForKey();
