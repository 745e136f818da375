// STUB: to be replaced by the viewer.
#include "viewer/viewer.h"
#include "console/program.h"
std::string FileName;
std::string LastKey;
void ProgramEntry() { EndProgram(); }
void ErrorScreen() { EndProgram(); }
void Pager() {}
void WaitForKey() {}
