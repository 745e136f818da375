#pragma once
// Command tail, error trap and program end.
//
// How tests drive the trap in-process: call ResetProgramForTest() (and
// ResetConsoleForTest(), SetKeyReaderForTest() as needed), then
// RunUnderTrap(entry). It runs entry exactly as RunProgram does after its
// start-up: a ServiceError (or std::bad_alloc, as error 7) goes to the armed
// target once, otherwise to FatalErrorReport; it returns when the program
// has ended (ProgramEnded), the process keeps running. To read the fatal
// report, point fd 1 at a file for the call (dup2): with standard output not
// a terminal, the report is written there as EncodeText bytes and no key is
// awaited. No signal handler is installed by RunUnderTrap.

#include <functional>
#include <string>
#include <string_view>

#include "console/tty/program_end.h"
#include "console/screen/service_error.h"


// The file name from the command tail (set at start-up from argv).
std::string CommandTail();
// The rule itself: leading blanks skipped, copy up to CR or NUL, a-z upper-cased.
std::string CommandTailOf(std::string_view tail);
// The command tail of a platform that passes a list of arguments: the
// arguments after the program's name, joined with one blank between each two.
std::string JoinArguments(int argc, const char* const* argv);

void ArmErrorTrap(void (*target)());

// The report of a failure that the trap cannot take; the end follows it.
void FatalErrorReport(const ServiceError& error);

// Start-up, the entry under the trap, and the end; returns the exit status (0).
int RunProgram(int argc, char** argv, const std::function<void()>& entry);
// The entry under the trap, without the start-up (see the top of this file).
// An entry that returns ends the program; the end work follows under the
// trap, so that a file that will not close still reaches the fatal report.
void RunUnderTrap(const std::function<void()>& entry);

// Tests: unarmed trap, no pending signal.
void ResetProgramForTest();
