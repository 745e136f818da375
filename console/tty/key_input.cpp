#include "console/tty/key_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/tty/charset.h"
#include "console/tty/terminal.h"
#include "console/tty/input_pump.h"
#include "console/tty/width_probe.h"

namespace {

KeyInput g_input;

}  // namespace

KeyInput& TheKeyInput() { return g_input; }

namespace {

void InstallKeyDescriptor(int fd) {
  g_input = KeyInput{};
  g_input.Fd = fd;
  if (isatty(fd)) {
    g_input.Origin = KeyOrigin::Terminal;
  } else if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
    // The keys must never come from the shown file, whatever number its
    // open is given later.
    g_input.Origin = KeyOrigin::Closed;
    g_input.Fd = -1;
  } else {
    g_input.Origin = KeyOrigin::ByteKeys;
    g_input.Keys = KeyStream(KeyStream::Form::ByteKeys);
    // The grid is still drawn on the terminal: how wide it draws is asked
    // there.
    AskTerminalApartFromKeys();
  }
}

void InstallKeyReader(KeyReader reader) {
  g_input = KeyInput{};
  g_input.Origin = KeyOrigin::Reader;
  g_input.Reader = std::move(reader);
}

}  // namespace

void InstallKeySource(KeySource source) {
  if (int* fd = std::get_if<int>(&source))
    InstallKeyDescriptor(*fd);
  else
    InstallKeyReader(std::move(std::get<KeyReader>(source)));
}

int KeyInputFd() { return g_input.Fd; }

KeyDecoderOptions DecoderOptions() {
  KeyDecoderOptions options{SavedEraseChar(), &TerminalCharacterSet()};
  options.KittyKeys = KittyKeyboardOn();
  options.CursorReportAwaited = WidthReportAwaited();
  return options;
}

ByteRead ReadKeyByte(int fd, KeyStream& stream) {
  char byte = 0;
  const ssize_t count = read(fd, &byte, 1);
  if (count == 1) {
    stream.Feed({&byte, 1}, KeyClock::now(), DecoderOptions());
    return ByteRead::Taken;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return ByteRead::NotNow;
  return ByteRead::Ended;
}

void ActOnAnswer(const Keystroke& answer) {
  if (answer.Reply == TerminalReply::KittyKeyboardFlags) EnableKittyKeyboard();
  if (answer.Reply == TerminalReply::DeviceAttributes) NoteDeviceAttributesAnswer();
  if (answer.Reply == TerminalReply::CursorPosition) NoteCursorReport(answer.ReportRow, answer.ReportColumn);
}

void DiscardAwaitedTerminalAnswer() noexcept {
  const bool apart = TerminalAnswerFd() >= 0;
  if (!TerminalAnswerAwaited() || (!apart && g_input.Origin != KeyOrigin::Terminal)) return;
  KeyStream& keys = g_input.Keys;
  // A terminal that never answers costs the rest of the wait once, and
  // nothing when the run lasted longer. Past the deadline only what has
  // already come is looked at. Keys typed meanwhile are dropped, within a
  // budget so that a flood of bytes cannot hold the end. The end is under
  // way: a signal changes nothing any more.
  constexpr std::size_t kMostBytes = 4 * kMaxSequenceLength;
  InputWanted wanted;
  wanted.Keys = !apart;
  wanted.Deadline = TerminalAnswerDeadline();
  wanted.Present = false;
  wanted.ActOnSignals = false;
  try {
    for (std::size_t taken = 0; taken <= kMostBytes && TerminalAnswerAwaited(); ++taken) {
      // No lone-Esc wait runs out here: a held ESC is either a key typed
      // ahead of the answer or the answer's start, and the decoder tells
      // which once the answer is in.
      while (keys.Ready()) {
        const Keystroke answer = *keys.Take(KeyClock::now(), DecoderOptions());
        // The width probe's answer comes before this one: RestoreConsole
        // draws the last frame again when it says wide.
        if (answer.Reply == TerminalReply::CursorPosition) NoteCursorReport(answer.ReportRow, answer.ReportColumn);
        if (answer.Reply == TerminalReply::DeviceAttributes) {
          NoteDeviceAttributesAnswer();
          return;
        }
      }
      const InputEvent event = PumpInput(wanted).Event;
      if (event != InputEvent::KeyByte && event != InputEvent::AnswerByte) return;
    }
  } catch (...) {
    // No memory for a keystroke: the terminal is given back all the same.
  }
}
