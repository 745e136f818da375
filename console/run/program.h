#pragma once
// How a run goes, top to bottom:
//  1. Start-up (RunProgram): the locale's character set, the command tail,
//     the terminal chosen and its settings saved, the key source, the signal
//     handlers. Nothing is written yet.
//  2. The entry runs under the error trap (RunUnderTrap, error_trap.h).
//  3. The viewer's entry clears the screen, arms the trap, opens the file and
//     runs the pager, which reads a byte at a time and waits at each page.
//  4. Each key wait (ReadKey) presents the screen, then sleeps in poll(2) on
//     the keys and the signal pipe.
//  5. Signals are noted by their handlers and acted on at the waits
//     (HandlePendingSignals): a stop gives the terminal back, a resize redraws.
//  6. The end: EndProgram throws ProgramEnded from anywhere; the trap catches
//     it and does the end work once (files closed, terminal given back).
//  7. A failure goes to the armed target once, else to the fatal report
//     (fatal_report.h), which ends the run the same way. The exit status is 0.

#include <functional>

// Start-up, the entry under the trap, and the end; returns the exit status (0).
int RunProgram(int argc, char** argv, const std::function<void()>& entry);
