#pragma once
// The viewer: program entry, error screen, pager and page history.

#include <string>

#include "console/base/current_state.h"

// Everything the viewer keeps for one run. Made fresh by constructing a
// Viewer, which makes it the one that the entry, the pager and the error
// screen act on (TheViewer()).
struct ViewerState {
  std::string FileName;  // from the command tail, for the whole run
  std::string LastKey;   // the last key string read, empty at start
};

using Viewer = CurrentState<ViewerState>;

// The viewer of the run under way: the one made last and still alive.
ViewerState& TheViewer();

// The entry: the file named by the command tail, through ViewFile.
void ProgramEntry();
// Everything the entry does once it has the name: blank screen, trap armed,
// the file opened and paged through, the end.
void ViewFile(const std::string& name);
[[noreturn]] void ErrorScreen();
void Pager();
void WaitForKey();
