#include "console/tty/input_pump.h"

#include <poll.h>

#include "console/tty/console.h"
#include "console/tty/console_state.h"
#include "console/tty/key_input.h"
#include "console/tty/signals.h"
#include "console/tty/terminal.h"
#include "console/tty/wait.h"

namespace {

// The key input's descriptor when key bytes are wanted; -1 when there is
// none to read.
int KeyFdWanted(const InputWanted& wanted, const KeyInput& input) {
  if (!wanted.Keys) return -1;
  return input.Origin == KeyOrigin::Terminal || input.Origin == KeyOrigin::ByteKeys ? input.Fd : -1;
}

// Takes in one byte of the terminal's answers, read apart from the keys, and
// acts on the answers it completes (a key typed there is dropped).
void TakeAnswerByte(ConsoleState& console, int fd) {
  KeyStream& answers = console.Input.Answers;
  const ByteRead read = ReadKeyByte(console, fd, answers);
  while (const std::optional<Keystroke> answer = answers.Take(KeyClock::now(), DecoderOptions(console)))
    ActOnAnswer(console, *answer);
  // Hung up or failing: no answer will come, none is awaited any more.
  if (read == ByteRead::Ended) NoteDeviceAttributesAnswer(console.Terminal);
}

}  // namespace

InputCame PumpInput(ConsoleState& console, const InputWanted& wanted) {
  const KeyInput& input = console.Input;
  // Keys asked for from an input that has none, or that was closed at
  // start-up: none can come.
  if (wanted.Keys && KeyFdWanted(wanted, input) < 0) return {InputEvent::KeysEnded};
  for (;;) {
    if (wanted.ActOnSignals && ActOnNotedSignals(wanted.Hooks) == AfterSignals::Terminate)
      return {InputEvent::Terminated};
    if (wanted.Present) PresentScreen();
    const int answers = TerminalAnswerAwaited(console.Terminal) ? TerminalAnswerFd(console.Terminal) : -1;
    WaitedFd fds[3] = {{wanted.File, POLLIN}, {KeyFdWanted(wanted, input), POLLIN}, {answers, POLLIN}};
    const WaitEnd end = WaitFor(fds, wanted.Deadline, wanted.ActOnSignals ? SignalsWatched::All : SignalsWatched::None);
    if (end == WaitEnd::Failed) return {InputEvent::Failed};
    if (end == WaitEnd::TimedOut) return {InputEvent::TimedOut};
    if (end == WaitEnd::Signal) continue;
    // A termination noted while input is ready too (killed while stopped,
    // keys typed meanwhile): the run ends before any read, which from the
    // background would stop the program again, for good.
    if (wanted.ActOnSignals && TerminationNoted()) continue;
    if (fds[0].Came != 0) return {InputEvent::FileReady, fds[0].Came};
    if (fds[2].Came != 0) {
      TakeAnswerByte(console, answers);
      return {InputEvent::AnswerByte};
    }
    if (fds[1].Came & POLLIN) {
      switch (ReadKeyByte(console, fds[1].Fd, console.Input.Keys)) {
        case ByteRead::Taken: return {InputEvent::KeyByte};
        case ByteRead::NotNow: continue;
        case ByteRead::Ended: return {InputEvent::KeysEnded};
      }
    }
    // Hung up, failing or closed with nothing to read.
    if (fds[1].Came != 0) return {InputEvent::KeysEnded};
  }
}
