#include "console/tty/file_input_wait.h"

#include <poll.h>

#include <optional>

#include "console/tty/console.h"
#include "console/tty/key_input.h"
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

}  // namespace

FileInputWait AwaitFileInput(int fd) {
  KeyInput& input = TheKeyInput();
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
    const bool watchKeys = keysOpen && MayTakeInKeys(input);
    const bool watchAnswers = TerminalAnswerAwaited() && TerminalAnswerFd() >= 0;
    WaitedFd fds[3] = {{fd, POLLIN}, {watchKeys ? input.Fd : -1, POLLIN}, {watchAnswers ? TerminalAnswerFd() : -1, POLLIN}};
    // The held bytes' lone-Esc wait, while it runs: once it has run out they
    // stay held for the next key wait, which settles them.
    std::optional<KeyClock::time_point> deadline = input.Keys.Deadline();
    if (deadline && KeyClock::now() >= *deadline) deadline.reset();
    const WaitEnd end = WaitFor(fds, deadline);
    if (end == WaitEnd::Failed) return FileInputWait::Failed;
    if (end != WaitEnd::Ready) continue;
    if (fds[0].Came != 0) return FileInputWait::Readable;
    if (fds[1].Came & POLLIN) {
      // Ended: the next key wait meets the end and acts on it.
      if (ReadKeyByte(input.Fd, input.Keys) == ByteRead::Ended) keysOpen = false;
      present = false;
    } else if (fds[1].Came != 0) {
      keysOpen = false;
    }
  }
}
