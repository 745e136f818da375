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
    ResumeConsole();
    if (hooks.AfterContinue) hooks.AfterContinue();
    if (whileStopped.Terminate) EndProgram();
    pending.Resize = pending.Resize || whileStopped.Resize;
  } else if (pending.Continue) {
    ResumeConsole();
  }
  if (pending.Resize) ConsoleResized();
}
