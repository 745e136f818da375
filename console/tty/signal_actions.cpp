#include "console/tty/signal_actions.h"

#include "console/tty/console.h"
#include "console/tty/signals.h"

AfterSignals ActOnNotedSignals(const StopHooks* hooks) {
  // Left noted: every wait after this one ends at once too.
  if (TerminationNoted()) return AfterSignals::Terminate;
  PendingSignals pending = TakePendingSignals();
  if (pending.Stop) {
    if (hooks != nullptr && hooks->BeforeStop) hooks->BeforeStop();
    SuspendConsole();
    StopForReal();
    const PendingSignals whileStopped = TakePendingSignals();
    pending.Continue = true;
    pending.Resize = pending.Resize || whileStopped.Resize;
  }
  // Every continue, after our own stop or one that could not be caught
  // (SIGSTOP): whoever had the terminal meanwhile may have set its own
  // settings and drawn over the grid.
  if (pending.Continue) {
    RenewConsole();
    if (hooks != nullptr && hooks->AfterContinue) hooks->AfterContinue();
  }
  if (TerminationNoted()) return AfterSignals::Terminate;
  if (pending.Resize) ResizeConsole();
  return AfterSignals::GoOn;
}
