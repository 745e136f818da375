#include "console/tty/key_wait.h"

#include "console/tty/input_pump.h"
#include "console/tty/key_input.h"

namespace {

std::string KeyOf(const Keystroke& keystroke) {
  ActOnAnswer(keystroke);
  return keystroke.Key;
}

// Whether the key byte came: any other end of the pump ends the keys.
bool KeyByteOr(InputEvent event, bool& ended) {
  ended = event != InputEvent::KeyByte && event != InputEvent::TimedOut && event != InputEvent::AnswerByte;
  return event == InputEvent::KeyByte;
}

std::optional<std::string> NextTerminalKey(KeyInput& input) {
  KeyStream& keys = input.Keys;
  bool ended = false;
  for (;;) {
    if (keys.Ready()) return KeyOf(*keys.Take(KeyClock::now(), DecoderOptions()));
    // A look first, without sleeping: after a busy caller the rest of a held
    // sequence may be queued already, and the clock settles the held bytes
    // only once nothing more is there.
    if (KeyByteOr(PumpInput({.Deadline = KeyClock::now(), .Present = false}).Event, ended)) continue;
    if (ended) return std::nullopt;
    if (const std::optional<Keystroke> settled = keys.Take(KeyClock::now(), DecoderOptions()))
      return KeyOf(*settled);
    KeyByteOr(PumpInput({.Deadline = keys.Deadline()}).Event, ended);
    if (ended) return std::nullopt;
  }
}

// One byte per key, undecoded; a byte taken in already (while a read of the
// shown file waited) is the next key, once the signals noted are acted on.
std::optional<std::string> NextByteKey(KeyInput& input) {
  KeyStream& keys = input.Keys;
  for (;;) {
    const bool queued = keys.Ready();
    InputWanted wanted;
    wanted.Keys = !queued;
    wanted.Present = !queued;
    if (queued) wanted.Deadline = KeyClock::now();
    const InputEvent event = PumpInput(wanted).Event;
    if (event == InputEvent::Terminated || event == InputEvent::KeysEnded || event == InputEvent::Failed)
      return std::nullopt;
    if (queued) return keys.Take(KeyClock::now(), DecoderOptions())->Key;
  }
}

}  // namespace

std::optional<std::string> NextKey() {
  KeyInput& input = TheKeyInput();
  switch (input.Origin) {
    case KeyOrigin::Reader: return input.Reader();
    case KeyOrigin::Terminal: return NextTerminalKey(input);
    case KeyOrigin::ByteKeys: return NextByteKey(input);
    case KeyOrigin::None:
    case KeyOrigin::Closed: break;
  }
  return std::nullopt;
}
