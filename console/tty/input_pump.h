#pragma once
// The one wait for input of the program. Every wait for a key, for the
// shown file's next byte, for the terminal's answers at the end and for the
// fatal report's key goes through PumpInput: it acts on the signals noted
// (the only place that does), presents the screen, sleeps in WaitFor
// (wait.h) on what is asked, the terminal's answers while they are due and
// the signal pipe, and takes in what came: one key byte into the key
// stream, the terminal's answers read apart from the keys. It decides
// nothing about the run: the key input's end and a termination signal are
// reported to the caller, and the run layer ends the program.

#include <chrono>
#include <optional>

#include "console/tty/signal_actions.h"

// What ended one call of PumpInput.
enum class InputEvent {
  KeyByte,     // a key byte was fed into the key stream (key_input.h)
  FileReady,   // the file watched can be read, has hung up or has failed
  AnswerByte,  // a byte of the terminal's answers, read apart from the keys, was
               // taken in and what it completed acted on
  TimedOut,    // the deadline passed
  KeysEnded,   // the key input ended, hung up or failed: no key can come
  Terminated,  // a termination signal was noted: the run is to end
  Failed,      // what was asked cannot be waited for
};

struct InputWanted {
  // Read the next key byte of the key input when there is one.
  bool Keys = true;
  // Also wait for this descriptor (the shown file's pipe, FIFO or device).
  int File = -1;
  // When to give up; none: no limit; one passed: only look.
  std::optional<std::chrono::steady_clock::time_point> Deadline;
  // Present the screen before sleeping.
  bool Present = true;
  // Act on the signals noted. Off at the end, where a signal only wakes.
  bool ActOnSignals = true;
  // What the caller undoes around a stop (its own terminal settings).
  const StopHooks* Hooks = nullptr;
};

struct InputCame {
  InputEvent Event = InputEvent::TimedOut;
  // The poll events of the file, for FileReady.
  short FileEvents = 0;
};

struct ConsoleState;

InputCame PumpInput(ConsoleState& console, const InputWanted& wanted);
