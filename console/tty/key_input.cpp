#include "console/tty/key_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/tty/charset.h"
#include "console/tty/terminal.h"
#include "console/tty/wait.h"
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

void TakeTerminalAnswers() {
  const int fd = TerminalAnswerFd();
  KeyStream& answers = g_input.Answers;
  while (fd >= 0 && TerminalAnswerAwaited()) {
    while (const std::optional<Keystroke> answer = answers.Take(KeyClock::now(), DecoderOptions()))
      ActOnAnswer(*answer);  // a key typed there is dropped
    if (!TerminalAnswerAwaited()) return;
    WaitedFd terminal{fd, POLLIN};
    if (WaitFor(terminal, KeyClock::now()) != WaitEnd::Ready) return;
    const ByteRead read = terminal.Came & POLLIN ? ReadKeyByte(fd, answers) : ByteRead::Ended;
    if (read == ByteRead::NotNow) return;
    if (read == ByteRead::Ended) {
      // Hung up or failing: no answer will come, none is awaited any more.
      NoteDeviceAttributesAnswer();
      return;
    }
  }
}

void DiscardAwaitedTerminalAnswer() noexcept {
  const bool apart = TerminalAnswerFd() >= 0;
  if (!TerminalAnswerAwaited() || (!apart && g_input.Origin != KeyOrigin::Terminal)) return;
  const int fd = apart ? TerminalAnswerFd() : g_input.Fd;
  KeyStream& stream = apart ? g_input.Answers : g_input.Keys;
  // A terminal that never answers costs the rest of the wait once, and
  // nothing when the run lasted longer. Keys typed meanwhile are dropped,
  // within a budget so that a flood of bytes cannot hold the end.
  constexpr std::size_t kMostBytes = 4 * kMaxSequenceLength;
  const KeyClock::time_point deadline = TerminalAnswerDeadline();
  try {
    for (std::size_t taken = 0; taken <= kMostBytes; ++taken) {
      // No lone-Esc wait runs out here: a held ESC is either a key typed
      // ahead of the answer or the answer's start, and the decoder tells
      // which once the answer is in.
      while (stream.Ready()) {
        const Keystroke answer = *stream.Take(KeyClock::now(), DecoderOptions());
        // The width probe's answer comes before this one: RestoreConsole
        // draws the last frame again when it says wide.
        if (answer.Reply == TerminalReply::CursorPosition) NoteCursorReport(answer.ReportRow, answer.ReportColumn);
        if (answer.Reply == TerminalReply::DeviceAttributes) {
          NoteDeviceAttributesAnswer();
          return;
        }
      }
      // Past the deadline only what has already come is looked at. The end
      // is under way: a signal changes nothing any more.
      WaitedFd input{fd, POLLIN};
      if (WaitFor(input, deadline, SignalsWatched::None) != WaitEnd::Ready || !(input.Came & POLLIN)) return;
      if (ReadKeyByte(fd, stream) != ByteRead::Taken) return;
    }
  } catch (...) {
    // No memory for a keystroke: the terminal is given back all the same.
  }
}
