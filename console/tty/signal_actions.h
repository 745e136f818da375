#pragma once
// The signals noted by the handlers (signals.h), acted on from the main flow:
// termination ends the program, a stop gives the terminal back while stopped,
// every continue (after that stop or after SIGSTOP, which cannot be caught)
// sets raw mode again and redraws the whole grid, a resize redraws.

#include <functional>

// What a caller that changed the terminal itself undoes before the process
// stops, and does again once it continues.
struct StopHooks {
  std::function<void()> BeforeStop;
  std::function<void()> AfterContinue;
};

void HandlePendingSignals(const StopHooks& hooks = {});
