#include "console/tty/file_input_wait.h"

#include <poll.h>

#include <algorithm>
#include <optional>

#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
#include "console/tty/terminal.h"
#include "console/tty/wait.h"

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
bool AnswersHoldBack(bool fdIsTheTerminal) {
  if (!fdIsTheTerminal || !TerminalAnswerAwaited() || TerminalAnswerFd() < 0) return false;
  if (KeyClock::now() < TerminalAnswerDeadline()) return true;
  NoteDeviceAttributesAnswer();
  return false;
}

}  // namespace

FileInputWait AwaitFileInput(int fd, bool fdIsTheTerminal) {
  KeyInput& input = TheKeyInput();
  // Closed at start-up: no key can come, the next key read would end.
  if (input.Origin == KeyOrigin::Closed) EndProgram();
  bool keysOpen = true;  // the key input has not ended or failed
  // A key byte taken in changes nothing on the screen: the frame is
  // presented again only after anything else woke the wait.
  bool present = true;
  for (;;) {
    HandlePendingSignals();
    TakeTerminalAnswers();
    if (present) PresentScreen();
    present = true;
    // The stream remembers what it has decoded: only new bytes are looked at.
    if (input.Keys.EscWaiting(KeyClock::now(), DecoderOptions())) return FileInputWait::EscTyped;
    const bool holdBack = AnswersHoldBack(fdIsTheTerminal);
    const bool watchKeys = keysOpen && MayTakeInKeys(input);
    const bool watchAnswers = TerminalAnswerAwaited() && TerminalAnswerFd() >= 0;
    WaitedFd fds[3] = {{holdBack ? -1 : fd, POLLIN},
                       {watchKeys ? input.Fd : -1, POLLIN},
                       {watchAnswers ? TerminalAnswerFd() : -1, POLLIN}};
    // The held bytes' lone-Esc wait, while it runs: once it has run out they
    // stay held for the next key wait, which settles them.
    std::optional<KeyClock::time_point> deadline = input.Keys.Deadline();
    if (deadline && KeyClock::now() >= *deadline) deadline.reset();
    if (holdBack) deadline = deadline ? std::min(*deadline, TerminalAnswerDeadline()) : TerminalAnswerDeadline();
    const WaitEnd end = WaitFor(fds, deadline);
    if (end == WaitEnd::Failed) return FileInputWait::Failed;
    if (end != WaitEnd::Ready) continue;
    if (fds[0].Came != 0) return FileInputWait::Readable;
    if (fds[1].Came & POLLIN) {
      if (ReadKeyByte(input.Fd, input.Keys) == ByteRead::Ended) keysOpen = false;
      present = false;
    } else if (fds[1].Came != 0) {
      keysOpen = false;
    }
    // The keys' end comes after the keys queued before it, as at a key read:
    // those are for the key waits after this read.
    if (!keysOpen && !input.Keys.Ready()) EndProgram();
  }
}
