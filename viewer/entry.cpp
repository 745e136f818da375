// The program's entry: name, blank screen, trap, file, pager, end.

#include <cstdlib>

#include "console/files/binary_file.h"
#include "console/run/command_tail.h"
#include "console/run/error_trap.h"
#include "console/run/program_end.h"
#include "console/tty/console.h"
#include "viewer/viewer.h"

ViewerState& TheViewer() {
  ViewerState* viewer = Viewer::Current();
  // The program and every test make the viewer's state before its entry runs.
  if (viewer == nullptr) std::abort();
  return *viewer;
}

void ProgramEntry() { ViewFile(CommandTail()); }

void ViewFile(const std::string& name) {
  ViewerState& viewer = TheViewer();
  viewer.FileName = name;
  ClearScreen();
  ArmErrorTrap(ErrorScreen);
  OpenBinary(viewer.FileName, 1);
  Pager();
  EndProgram();
}
