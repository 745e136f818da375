// STUB: to be replaced by command tail, trap and program end.
#include "console/program.h"
#include "console/binary_file.h"
#include "console/console.h"
std::string CommandTail() { return {}; }
std::string CommandTailOf(std::string_view tail) { return std::string(tail); }
void ArmErrorTrap(void (*)()) {}
void EndProgram() { CloseAllFiles(); RestoreConsole(); throw ProgramEnded{}; }
void FatalErrorReport(const ServiceError&) { EndProgram(); }
// ProgramEnded lands in the catch-all like any other exception, so the status is 0 however entry
// ends.
int RunProgram(int, char**, void (*entry)()) { try { entry(); } catch (...) {} return 0; }
void HandlePendingSignals() {}
// poll ignores a negative descriptor, so -1 never wakes a wait.
int SignalWakeFd() { return -1; }
void ResetProgramForTest() {}
