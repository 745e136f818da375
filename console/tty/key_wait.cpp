#include "console/tty/key_wait.h"

#include "console/tty/console_state.h"
#include "console/tty/input_pump.h"
#include "console/tty/key_input.h"

namespace {

std::string KeyOf(ConsoleState& console, const Keystroke& keystroke) {
  ActOnAnswer(console, keystroke);
  return keystroke.Key;
}

// Whether the key byte came: any other end of the pump ends the keys.
bool KeyByteOr(InputEvent event, bool& ended) {
  ended = event != InputEvent::KeyByte && event != InputEvent::TimedOut && event != InputEvent::AnswerByte;
  return event == InputEvent::KeyByte;
}

std::optional<std::string> NextTerminalKey(ConsoleState& console) {
  KeyStream& keys = console.Input.Keys;
  bool ended = false;
  for (;;) {
    if (keys.Ready()) return KeyOf(console, *keys.Take(KeyClock::now(), DecoderOptions(console)));
    // A look first, without sleeping: after a busy caller the rest of a held
    // sequence may be queued already, and the clock settles the held bytes
    // only once nothing more is there.
    if (KeyByteOr(PumpInput(console, {.Deadline = KeyClock::now(), .Present = false}).Event, ended)) continue;
    if (ended) return std::nullopt;
    if (const std::optional<Keystroke> settled = keys.Take(KeyClock::now(), DecoderOptions(console)))
      return KeyOf(console, *settled);
    KeyByteOr(PumpInput(console, {.Deadline = keys.Deadline()}).Event, ended);
    if (ended) return std::nullopt;
  }
}

// One byte per key, undecoded; a byte taken in already (while a read of the
// shown file waited) is the next key, once the signals noted are acted on.
std::optional<std::string> NextByteKey(ConsoleState& console) {
  KeyStream& keys = console.Input.Keys;
  for (;;) {
    const bool queued = keys.Ready();
    InputWanted wanted;
    wanted.Keys = !queued;
    wanted.Present = !queued;
    if (queued) wanted.Deadline = KeyClock::now();
    const InputEvent event = PumpInput(console, wanted).Event;
    if (event == InputEvent::Terminated || event == InputEvent::KeysEnded || event == InputEvent::Failed)
      return std::nullopt;
    if (queued) return keys.Take(KeyClock::now(), DecoderOptions(console))->Key;
  }
}

}  // namespace

std::optional<std::string> NextKey() {
  ConsoleState& console = TheConsole();
  switch (console.Input.Origin) {
    case KeyOrigin::Reader: return console.Input.Reader();
    case KeyOrigin::Terminal: return NextTerminalKey(console);
    case KeyOrigin::ByteKeys: return NextByteKey(console);
    case KeyOrigin::None:
    case KeyOrigin::Closed: break;
  }
  return std::nullopt;
}
