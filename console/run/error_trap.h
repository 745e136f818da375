#pragma once
// The one error trap of the run, and the end work done under it.
//
// How tests drive the trap in-process: make a fresh Console (console.h),
// Files (files_state.h) and Program (program_state.h) and a key source, then
// RunUnderTrap(entry). It runs entry exactly as RunProgram does after its
// start-up: a ServiceError (or std::bad_alloc, as error 7) goes to the
// armed target once, otherwise to FatalErrorReport; it returns when the
// program has ended (ProgramEnded), the process keeps running. To read the
// fatal report, point fd 1 at a file for the call (dup2): with standard
// output not a terminal, the report is written there in the console's
// glyphs and no key is awaited. No signal handler is installed by
// RunUnderTrap.

#include <functional>

// The procedure that a failure numbered 1..255 goes to, once per run.
void ArmErrorTrap(void (*target)());

// The entry under the run's trap (see the top of this file). An entry that
// returns ends the program. The end work (the trap busy, every file closed,
// the terminal given back) follows under the trap, so that a file that will
// not close still reaches the fatal report.
void RunUnderTrap(const std::function<void()>& entry);
