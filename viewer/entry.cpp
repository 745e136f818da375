// The program's entry: name, blank screen, trap, file, pager, end.

#include "console/files/binary_file.h"
#include "console/run/command_tail.h"
#include "console/run/error_trap.h"
#include "console/tty/console.h"
#include "console/run/program_end.h"
#include "viewer/viewer.h"

std::string FileName;
std::string LastKey;

void ProgramEntry() { ViewFile(CommandTail()); }

void ViewFile(const std::string& name) {
  FileName = name;
  ClearScreen();
  ArmErrorTrap(ErrorScreen);
  OpenBinary(FileName, 1);
  Pager();
  EndProgram();
}
