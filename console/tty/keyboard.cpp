#include "console/tty/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <optional>

#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
#include "console/tty/terminal.h"
#include "console/tty/wait.h"

namespace {

// Waits for a key byte until the deadline (none: no limit); true when one
// can be read. Input that cannot be waited for, has hung up or failed ends
// the program: no key can come from it.
bool AwaitKeyByte(int fd, std::optional<KeyClock::time_point> deadline) {
  WaitedFd input{fd, POLLIN};
  const WaitEnd end = WaitFor(input, deadline);
  if (end == WaitEnd::Failed) EndProgram();
  if (end != WaitEnd::Ready) return false;
  if (!(input.Came & POLLIN)) EndProgram();
  return true;
}

void ReadOrEnd(int fd, KeyStream& keys) {
  if (ReadKeyByte(fd, keys) == ByteRead::Ended) EndProgram();
}

std::string KeyOf(const Keystroke& keystroke) {
  ActOnAnswer(keystroke);
  return keystroke.Key;
}

std::string ReadTerminalKey(KeyInput& input) {
  KeyStream& keys = input.Keys;
  for (;;) {
    if (keys.Ready()) return KeyOf(*keys.Take(KeyClock::now(), DecoderOptions()));
    HandlePendingSignals();
    if (!AwaitKeyByte(input.Fd, KeyClock::now())) {
      // The clock settles the held bytes only once nothing more is queued:
      // after a busy caller the rest of a sequence may be there already.
      if (const std::optional<Keystroke> settled = keys.Take(KeyClock::now(), DecoderOptions()))
        return KeyOf(*settled);
      PresentScreen();
      const bool readable = AwaitKeyByte(input.Fd, keys.Deadline());
      HandlePendingSignals();
      if (!readable) continue;
    }
    ReadOrEnd(input.Fd, keys);
  }
}

// One byte per key, undecoded; a byte taken in already (while a read of the
// shown file waited) is the next key.
std::string ReadByteKey(KeyInput& input) {
  KeyStream& keys = input.Keys;
  for (;;) {
    HandlePendingSignals();
    if (keys.Ready()) return keys.Take(KeyClock::now(), DecoderOptions())->Key;
    TakeTerminalAnswers();
    PresentScreen();  // also after a resize or a resume redrew the grid
    // The terminal's answers too, while they are due: a width report
    // changes the frame even while no key comes.
    const int answers = TerminalAnswerAwaited() ? TerminalAnswerFd() : -1;
    WaitedFd fds[2] = {{input.Fd, POLLIN}, {answers, POLLIN}};
    const WaitEnd end = WaitFor(fds, std::nullopt);
    if (end == WaitEnd::Failed || (fds[0].Came & POLLNVAL)) EndProgram();
    if (end == WaitEnd::Ready && fds[0].Came != 0) ReadOrEnd(input.Fd, keys);
  }
}

}  // namespace

std::string ReadKey() {
  KeyInput& input = TheKeyInput();
  switch (input.Origin) {
    case KeyOrigin::Reader: return input.Reader();
    case KeyOrigin::Terminal: return ReadTerminalKey(input);
    case KeyOrigin::ByteKeys: return ReadByteKey(input);
    default: EndProgram();
  }
}
