#include "console/tty/signal_actions.h"

#include "console/tty/console.h"
#include "console/tty/program_end.h"
#include "console/tty/signals.h"

void HandlePendingSignals(const StopHooks& hooks) {
  PendingSignals pending = TakePendingSignals();
  if (pending.Terminate) EndProgram();
  if (pending.Stop) {
    if (hooks.BeforeStop) hooks.BeforeStop();
    SuspendConsole();
    StopForReal();
    const PendingSignals whileStopped = TakePendingSignals();
    pending.Continue = true;
    pending.Terminate = whileStopped.Terminate;
    pending.Resize = pending.Resize || whileStopped.Resize;
  }
  // Every continue, after our own stop or one that could not be caught
  // (SIGSTOP): whoever had the terminal meanwhile may have set its own
  // settings and drawn over the grid.
  if (pending.Continue) {
    ResumeConsole();
    if (hooks.AfterContinue) hooks.AfterContinue();
  }
  if (pending.Terminate) EndProgram();
  if (pending.Resize) ConsoleResized();
}
