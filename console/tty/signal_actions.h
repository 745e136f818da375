#pragma once
// The signals noted by the handlers (signals.h), acted on from the one input
// pump (input_pump.h): a stop gives the terminal back while stopped, every
// continue (after that stop, or after SIGSTOP, which cannot be caught) sets
// raw mode again and redraws the whole grid, a resize redraws. A termination
// is only reported, and stays noted: whoever waited ends the run.

#include <functional>

// What a caller that changed the terminal itself undoes before the process
// stops, and does again once it continues.
struct StopHooks {
  std::function<void()> BeforeStop;
  std::function<void()> AfterContinue;
};

enum class AfterSignals { GoOn, Terminate };

AfterSignals ActOnNotedSignals(const StopHooks* hooks);
