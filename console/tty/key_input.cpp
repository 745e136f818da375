#include "console/tty/key_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/tty/console_state.h"
#include "console/tty/input_pump.h"
#include "console/tty/terminal.h"
#include "console/tty/width_probe.h"

namespace {

KeyInput KeysFromDescriptor(ConsoleState& console, int fd) {
  KeyInput input;
  input.Fd = fd;
  if (isatty(fd)) {
    input.Origin = KeyOrigin::Terminal;
  } else if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
    // The keys must never come from the shown file, whatever number its
    // open is given later.
    input.Origin = KeyOrigin::Closed;
    input.Fd = -1;
  } else {
    input.Origin = KeyOrigin::ByteKeys;
    input.Keys = KeyStream(KeyStream::Form::ByteKeys);
    // The grid is still drawn on the terminal: how wide it draws is asked
    // there.
    AskTerminalApartFromKeys(console.Terminal);
  }
  return input;
}

}  // namespace

void InstallKeySource(KeySource source) {
  ConsoleState& console = TheConsole();
  if (int* fd = std::get_if<int>(&source)) {
    console.Input = KeysFromDescriptor(console, *fd);
  } else {
    console.Input = KeyInput{};
    console.Input.Origin = KeyOrigin::Reader;
    console.Input.Reader = std::move(std::get<KeyReader>(source));
  }
}

int KeyInputFd() { return TheConsole().Input.Fd; }

KeyDecoderOptions DecoderOptions(const ConsoleState& console) {
  KeyDecoderOptions options{SavedEraseChar(console.Terminal), &console.Set};
  options.KittyKeys = KittyKeyboardOn(console.Terminal);
  options.CursorAnswerAwaited = WidthAnswerAwaited(console.Probe);
  return options;
}

ByteRead ReadKeyByte(const ConsoleState& console, int fd, KeyStream& stream) {
  char byte = 0;
  const ssize_t count = read(fd, &byte, 1);
  if (count == 1) {
    stream.Feed({&byte, 1}, KeyClock::now(), DecoderOptions(console));
    return ByteRead::Taken;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return ByteRead::NotNow;
  return ByteRead::Ended;
}

void ActOnAnswer(ConsoleState& console, const Keystroke& answer) {
  if (answer.Answer == TerminalAnswer::KittyKeyboardFlags) EnableKittyKeyboard(console.Terminal);
  if (answer.Answer == TerminalAnswer::DeviceAttributes) NoteDeviceAttributesAnswer(console.Terminal);
  if (answer.Answer == TerminalAnswer::CursorPosition)
    NoteCursorAnswer(console.Probe, answer.AnswerRow, answer.AnswerColumn);
}

void DiscardAwaitedTerminalAnswer(ConsoleState& console) noexcept {
  TerminalDevice& terminal = console.Terminal;
  const bool apart = TerminalAnswerFd(terminal) >= 0;
  if (!TerminalAnswerAwaited(terminal) || (!apart && console.Input.Origin != KeyOrigin::Terminal)) return;
  KeyStream& keys = console.Input.Keys;
  // A terminal that never answers costs the rest of the wait once, and
  // nothing when the run lasted longer. Past the deadline only what has
  // already come is looked at. Keys typed meanwhile are dropped, within a
  // budget so that a flood of bytes cannot hold the end. The end is under
  // way: a signal changes nothing any more.
  constexpr std::size_t kMostBytes = 4 * kMaxSequenceLength;
  InputWanted wanted;
  wanted.Keys = !apart;
  wanted.Deadline = TerminalAnswerDeadline(terminal);
  wanted.Present = false;
  wanted.ActOnSignals = false;
  try {
    for (std::size_t taken = 0; taken <= kMostBytes && TerminalAnswerAwaited(terminal); ++taken) {
      // No lone-Esc wait runs out here: a held ESC is either a key typed
      // ahead of the answer or the answer's start, and the decoder tells
      // which once the answer is in.
      while (keys.Ready()) {
        const Keystroke answer = *keys.Take(KeyClock::now(), DecoderOptions(console));
        // The width probe's answer comes before this one: RestoreConsole
        // draws the last frame again when it says wide.
        if (answer.Answer == TerminalAnswer::CursorPosition)
          NoteCursorAnswer(console.Probe, answer.AnswerRow, answer.AnswerColumn);
        if (answer.Answer == TerminalAnswer::DeviceAttributes) {
          NoteDeviceAttributesAnswer(terminal);
          return;
        }
      }
      const InputEvent event = PumpInput(console, wanted).Event;
      if (event != InputEvent::KeyByte && event != InputEvent::AnswerByte) return;
    }
  } catch (...) {
    // No memory for a keystroke: the terminal is given back all the same.
  }
}
