#pragma once
// Everything the run layer keeps for one run, in one place: the command
// tail and the error trap. Made fresh by constructing a Program, which
// makes it the one that CommandTail, ArmErrorTrap and RunUnderTrap act on
// (TheProgram()).

#include <string>

#include "console/base/current_state.h"

// The one error trap of the run: unarmed and not busy at its start.
struct ErrorTrap {
  void (*Target)() = nullptr;
  // A failure has been handed to the target, or the end has begun: every
  // failure from here on goes to the fatal report.
  bool Busy = false;
  bool ReportBegun = false;
};

struct ProgramState {
  // The command tail: the arguments joined by single blanks (KeepArguments).
  std::string Arguments;
  ErrorTrap Trap;
};

using Program = CurrentState<ProgramState>;

// The run under way: the one made last and still alive.
ProgramState& TheProgram();
