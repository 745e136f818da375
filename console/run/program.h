#pragma once
// How a run goes, top to bottom:
// 1. Start-up (RunProgram): character set, the run's Console (console.h), command tail,
//    terminal and its saved settings, key source given to RunProgram (key_input.h; the program's is
//    standard input), signal handlers. Nothing is written yet.
// 2. The entry runs under the error trap (RunUnderTrap, error_trap.h).
// 3. The viewer's entry clears the screen, arms the trap, opens the file and runs the pager.
// 4. Key waits (ReadKey, keyboard.h) take keystrokes from the key stream (key_stream.h);
//    when none is complete they wait in the one input pump (input_pump.h), which presents the
//    screen and sleeps on the keys, the terminal's answers and the signal pipe. A read of the
//    shown file that has to wait does the same (file_input_wait.h) and reports an Esc typed
//    meanwhile, or the keys' end, to the pager.
// 5. Signals are noted by the handlers and acted on in the pump alone (signal_actions.h):
//    a stop gives the terminal back, every continue sets raw mode again and redraws; a
//    termination, like the keys' end, is reported to the caller, and the run layer ends the
//    program (ReadKey, the pager).
// 6. The end: EndProgram throws ProgramEnded; the trap catches it and does the end work
//    once (trap busy, files closed, terminal given back, after taking in its answer to the
//    start-up queries if that is still due).
// 7. A failure goes to the armed target once, else to the fatal report (fatal_report.h);
//    the same end work follows. The exit status is always 0.

#include <functional>

#include "console/tty/key_input.h"

// Start-up with keys from keys (the program's: standard input), the entry
// under the trap, and the end; returns the exit status (0).
int RunProgram(int argc, char** argv, const std::function<void()>& entry, KeySource keys);
