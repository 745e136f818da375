#include "console/tty/key_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/tty/charset.h"
#include "console/tty/signals.h"
#include "console/tty/terminal.h"
#include "console/tty/time_left.h"
#include "console/tty/width_probe.h"

namespace {

KeyInput g_input;

}  // namespace

KeyInput& TheKeyInput() { return g_input; }

void DecideKeySource(int fd, std::optional<KeyDecoderOptions> options) {
  g_input = KeyInput{};
  g_input.Fd = fd;
  g_input.Options = options;
  if (isatty(fd)) {
    g_input.Source = KeySource::Console;
  } else if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
    // A closed descriptor stays "no input" even if a later open reuses the
    // number: the keys must never come from the shown file.
    g_input.Source = KeySource::Closed;
  } else {
    g_input.Source = KeySource::Redirected;
  }
}

int KeyInputFd() {
  const bool reading = g_input.Source == KeySource::Console || g_input.Source == KeySource::Redirected;
  return reading ? g_input.Fd : -1;
}

KeyDecoderOptions DecoderOptions() {
  KeyDecoderOptions options = g_input.Options.value_or(KeyDecoderOptions{SavedEraseChar(), &TerminalCharacterSet()});
  options.KittyKeys = options.KittyKeys || KittyKeyboardOn();
  return options;
}

KeyClock::time_point EscDeadline() {
  return g_input.LastByteAt + std::chrono::milliseconds(kLoneEscWaitMilliseconds);
}

int WaitForInput(std::optional<KeyClock::time_point> deadline, bool watchSignals) {
  pollfd fds[2] = {{g_input.Fd, POLLIN, 0}, {SignalPipeReadFd(), POLLIN, 0}};
  std::optional<timespec> limit;
  if (deadline) limit = TimeLeftUntil(*deadline);
  const int ready = ppoll(fds, watchSignals ? 2 : 1, limit ? &*limit : nullptr, nullptr);
  if (ready < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  return fds[0].revents;
}

DecodedKey TakePendingKeystroke(bool waitExpired) {
  DecodedKey decoded = DecodeKey(g_input.Pending, waitExpired, DecoderOptions());
  if (!decoded.NeedMore) {
    g_input.Pending.erase(0, decoded.Consumed);
    g_input.Cut = decoded.Cut;
  }
  return decoded;
}

bool SkipRestOfCutSequence() {
  const CutRest rest = SkipCutSequence(g_input.Pending, g_input.Cut);
  g_input.Pending.erase(0, rest.Consumed);
  if (rest.Ended) g_input.Cut = CutSequence::None;
  return rest.Ended;
}

ByteIntake TakeInByte() {
  unsigned char byte = 0;
  const ssize_t count = read(g_input.Fd, &byte, 1);
  if (count == 1) {
    g_input.Pending.push_back(static_cast<char>(byte));
    g_input.LastByteAt = KeyClock::now();
    return ByteIntake::Taken;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return ByteIntake::NotNow;
  return ByteIntake::Ended;
}

void DiscardAwaitedTerminalAnswer() noexcept {
  if (g_input.Source != KeySource::Console || !TerminalAnswerAwaited()) return;
  // A terminal that never answers costs the rest of the wait once, and
  // nothing when the run lasted longer. Keys typed meanwhile are dropped,
  // within a budget so that a flood of bytes cannot hold the end.
  constexpr std::size_t kMostBytes = 4 * kMaxSequenceLength;
  const KeyClock::time_point deadline = TerminalAnswerDeadline();
  for (std::size_t taken = 0; taken <= kMostBytes;) {
    if (g_input.Cut != CutSequence::None) {
      if (SkipRestOfCutSequence()) continue;
    } else if (!g_input.Pending.empty()) {
      // No lone-Esc wait runs out here: a held ESC is either a key typed
      // ahead of the answer or the answer's start, and the decoder tells
      // which once the answer is in.
      const DecodedKey decoded = TakePendingKeystroke(false);
      if (!decoded.NeedMore) {
        // The width probe's answer comes before this one: RestoreConsole
        // draws the last frame again when it says wide.
        if (decoded.Reply == TerminalReply::CursorPosition) NoteCursorReport(decoded.ReportRow, decoded.ReportColumn);
        if (decoded.Reply == TerminalReply::DeviceAttributes) {
          NoteDeviceAttributesAnswer();
          return;
        }
        continue;
      }
    }
    // Past the deadline only what has already come is looked at.
    const int events = WaitForInput(deadline, false);
    if (events <= 0 || !(events & POLLIN)) return;
    if (TakeInByte() != ByteIntake::Taken) return;
    ++taken;
  }
}
