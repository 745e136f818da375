#pragma once
// Command tail, error trap and program end.

#include <string>
#include <string_view>

#include "console/service_error.h"

// Thrown by EndProgram once the program's end is done; caught only by
// RunProgram, which then returns exit status 0. Not a failure.
struct ProgramEnded {};

// The file name from the command tail (set at start-up from argv).
std::string CommandTail();
// The rule itself: leading blanks skipped, copy up to CR or NUL, a-z upper-cased.
std::string CommandTailOf(std::string_view tail);

void ArmErrorTrap(void (*target)());

// Closes every file, gives the console and the break setting back, ends
// with status 0. Never returns.
[[noreturn]] void EndProgram();
[[noreturn]] void FatalErrorReport(const ServiceError& error);

// Start-up, the entry under the trap, and the end; returns the exit status (0).
int RunProgram(int argc, char** argv, void (*entry)());

// Signals noted by the handlers, acted on here from the main flow:
// termination ends the program, a stop suspends, a resize redraws.
void HandlePendingSignals();
// Readable when a signal is pending: waits poll it beside their input.
int SignalWakeFd();

// Tests: unarmed trap, no pending signal.
void ResetProgramForTest();
