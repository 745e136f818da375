#include "console/tty/file_input_wait.h"

#include <algorithm>
#include <optional>

#include "console/tty/console_state.h"
#include "console/tty/input_pump.h"
#include "console/tty/key_input.h"
#include "console/tty/terminal.h"

namespace {

// Whether key bytes may be taken in now: a file's or a pipe's byte is a key
// of its own, so one queued byte is all the wait holds, and the rest of a
// key file stays unread.
bool MayTakeInKeys(const KeyInput& input) {
  if (input.Origin == KeyOrigin::Terminal) return true;
  return input.Origin == KeyOrigin::ByteKeys && input.Keys.Empty();
}

// Whether fd, the terminal drawn on, must not be read yet: its answers are
// still due, and the answer reader takes them. Once their time has run out
// they are awaited no more, and what the terminal sends is the file's.
bool AnswersHoldBack(TerminalDevice& terminal, bool fdIsTheTerminal) {
  if (!fdIsTheTerminal || !TerminalAnswerAwaited(terminal) || TerminalAnswerFd(terminal) < 0) return false;
  if (KeyClock::now() < TerminalAnswerDeadline(terminal)) return true;
  NoteDeviceAttributesAnswer(terminal);
  return false;
}

}  // namespace

FileInputWaited AwaitFileInput(int fd, bool fdIsTheTerminal) {
  ConsoleState& console = TheConsole();
  const KeyInput& input = console.Input;
  // Closed at start-up: no key can come, the next key read would end.
  if (input.Origin == KeyOrigin::Closed) return {FileInputWait::KeysEnded};
  bool keysOpen = true;  // the key input has not ended or failed
  // A key byte taken in changes nothing on the screen: the frame is
  // presented again only after anything else woke the wait.
  bool present = true;
  for (;;) {
    // The stream remembers what it has decoded: only new bytes are looked at.
    // The signals noted come first, as at every wait.
    if (input.Keys.EscWaiting(KeyClock::now(), DecoderOptions(console))) {
      InputWanted look;
      look.Keys = false;
      look.Deadline = KeyClock::now();
      look.Present = false;
      if (PumpInput(console, look).Event == InputEvent::Terminated) return {FileInputWait::KeysEnded};
      return {FileInputWait::EscTyped};
    }
    const bool holdBack = AnswersHoldBack(console.Terminal, fdIsTheTerminal);
    InputWanted wanted;
    wanted.Keys = keysOpen && MayTakeInKeys(input);
    wanted.File = holdBack ? -1 : fd;
    wanted.Present = present;
    // The held bytes' lone-Esc wait, while it runs: once it has run out they
    // stay held for the next key wait, which settles them.
    wanted.Deadline = input.Keys.Deadline();
    if (wanted.Deadline && KeyClock::now() >= *wanted.Deadline) wanted.Deadline.reset();
    if (holdBack)
      wanted.Deadline = wanted.Deadline ? std::min(*wanted.Deadline, TerminalAnswerDeadline(console.Terminal))
                                        : TerminalAnswerDeadline(console.Terminal);
    present = true;
    const InputCame came = PumpInput(console, wanted);
    switch (came.Event) {
      case InputEvent::FileReady: return {FileInputWait::Readable, came.FileEvents};
      case InputEvent::Terminated: return {FileInputWait::KeysEnded};
      case InputEvent::Failed: return {FileInputWait::Failed};
      case InputEvent::KeyByte: present = false; break;
      case InputEvent::KeysEnded: keysOpen = false; break;
      case InputEvent::AnswerByte:
      case InputEvent::TimedOut: break;
    }
    // The keys' end comes after the keys queued before it, as at a key read:
    // those are for the key waits after this read.
    if (!keysOpen && !input.Keys.Ready()) return {FileInputWait::KeysEnded};
  }
}
