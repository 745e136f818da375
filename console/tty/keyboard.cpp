#include "console/tty/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <optional>

#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
#include "console/tty/terminal.h"
#include "console/tty/width_probe.h"

namespace {

KeyReader g_reader;

// The terminal's answers to the start-up queries, wherever they come among
// the keys.
void ActOnReply(const DecodedKey& decoded) {
  if (decoded.Reply == TerminalReply::KittyKeyboardFlags) EnableKittyKeyboard();
  if (decoded.Reply == TerminalReply::DeviceAttributes) NoteDeviceAttributesAnswer();
  if (decoded.Reply == TerminalReply::CursorPosition) NoteCursorReport(decoded.ReportRow, decoded.ReportColumn);
}

// The wait's limit: none while no partial keystroke is held, else the rest
// of the lone-Esc wait.
std::optional<KeyClock::time_point> WaitLimit() {
  const KeyInput& input = TheKeyInput();
  if (input.Pending.empty() && input.Cut == CutSequence::None) return std::nullopt;
  return EscDeadline();
}

// Waits for the input or a signal; the input's poll events, 0 when the wait
// ended for another reason (timeout, signal).
short PollInput(std::optional<KeyClock::time_point> deadline) {
  const int events = WaitForInput(deadline, true);
  if (events < 0) EndProgram();  // the input cannot be waited for: no key can come
  return static_cast<short>(events);
}

// One byte of the input into the pending bytes; false when the read was
// interrupted. End of input or a failing read ends the program, so a dead
// input never spins.
bool TakeInOrEnd() {
  const ByteIntake intake = TakeInByte();
  if (intake == ByteIntake::Ended) EndProgram();
  return intake == ByteIntake::Taken;
}

// Takes in the next console byte unless the lone-Esc wait ran out or a
// signal was handled first; waits for it when none is pending.
void TakeInNextConsoleByte() {
  HandlePendingSignals();
  short events = PollInput(KeyClock::now());
  if (events == 0) {
    PresentScreen();
    events = PollInput(WaitLimit());
    HandlePendingSignals();
    if (events == 0) return;
  }
  if (!(events & POLLIN)) EndProgram();  // hung up, error or invalid descriptor
  TakeInOrEnd();
}

// Takes in the next byte if the terminal already has one, without waiting;
// false when none is there.
bool TakeQueuedConsoleByte() { return (PollInput(KeyClock::now()) & POLLIN) && TakeInOrEnd(); }

// Discards what has come of the rest of a cut sequence; true once it is
// over: its end came, or its bytes stopped coming for the lone-Esc wait.
bool DiscardRestOfCutSequence() {
  KeyInput& input = TheKeyInput();
  if (SkipRestOfCutSequence()) return true;
  if (KeyClock::now() < EscDeadline()) {
    TakeInNextConsoleByte();
    return false;
  }
  if (TakeQueuedConsoleByte()) return false;
  input.Pending.clear();  // an ESC held as the start of ST
  input.Cut = CutSequence::None;
  return true;
}

// Bytes are taken one at a time, so keys typed ahead stay queued in the
// terminal until the calls that return them. A sequence cut at its longest
// is one keystroke without key string, up to the end of its rest.
std::string ReadConsoleKey() {
  KeyInput& input = TheKeyInput();
  for (;;) {
    if (input.Cut != CutSequence::None) {
      if (DiscardRestOfCutSequence()) return {};
      continue;
    }
    if (!input.Pending.empty()) {
      // The clock alone does not end the wait: after a busy caller the rest
      // of the sequence may be queued already, and it is taken in first.
      bool expired = KeyClock::now() >= EscDeadline() && !TakeQueuedConsoleByte();
      const DecodedKey decoded = TakePendingKeystroke(expired);
      if (!decoded.NeedMore) {
        ActOnReply(decoded);
        if (input.Cut != CutSequence::None) continue;
        return decoded.Key;
      }
    }
    TakeInNextConsoleByte();
  }
}

// One byte per key, undecoded; a byte taken in already (while a read of the
// shown file waited) is the next key.
std::string ReadRedirectedKey() {
  KeyInput& input = TheKeyInput();
  for (;;) {
    HandlePendingSignals();
    if (input.Pending.empty()) {
      PresentScreen();  // also after a resize or a resume redrew the grid
      short events = PollInput(std::nullopt);
      if (events == 0) continue;
      if (events & POLLNVAL) EndProgram();
      if (!TakeInOrEnd()) continue;
    }
    std::string key = std::move(input.Pending);
    input.Pending.clear();
    return key;
  }
}

}  // namespace

void InitKeyboard() { DecideKeySource(STDIN_FILENO, std::nullopt); }

std::string ReadKey() {
  if (g_reader) return g_reader();
  if (TheKeyInput().Source == KeySource::Undecided) InitKeyboard();
  switch (TheKeyInput().Source) {
    case KeySource::Console: return ReadConsoleKey();
    case KeySource::Redirected: return ReadRedirectedKey();
    default: EndProgram();
  }
}

void SetKeyReaderForTest(KeyReader reader) { g_reader = std::move(reader); }

bool KeysFromScript() { return static_cast<bool>(g_reader); }

void InitKeyboardForTest(int fd, std::optional<KeyDecoderOptions> options) { DecideKeySource(fd, options); }
