#include "console/tty/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "console/tty/console.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
#include "console/tty/signals.h"
#include "console/tty/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class KeySource { Undecided, Console, Redirected, Closed };

struct Keyboard {
  KeySource Source = KeySource::Undecided;
  int Fd = 0;
  std::optional<KeyDecoderOptions> Options;
  // The bytes of the keystroke being decoded, and when the last one came.
  std::string Pending;
  Clock::time_point LastByteAt;
};

Keyboard g_keyboard;
KeyReader g_reader;

void DecideSource(int fd, std::optional<KeyDecoderOptions> options) {
  g_keyboard = Keyboard{};
  g_keyboard.Fd = fd;
  g_keyboard.Options = options;
  if (isatty(fd)) {
    g_keyboard.Source = KeySource::Console;
  } else if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
    // A closed descriptor stays "no input" even if a later open reuses the
    // number: the keys must never come from the shown file.
    g_keyboard.Source = KeySource::Closed;
  } else {
    g_keyboard.Source = KeySource::Redirected;
  }
}

KeyDecoderOptions DecoderOptions() {
  KeyDecoderOptions options = g_keyboard.Options.value_or(KeyDecoderOptions{ConsoleEraseChar(), ConsoleIsUtf8()});
  options.KittyKeys = options.KittyKeys || KittyKeyboardOn();
  return options;
}

// The terminal's answers to the start-up queries, wherever they come among
// the keys.
void ActOnReply(TerminalReply reply) {
  if (reply == TerminalReply::KittyKeyboardFlags) EnableKittyKeyboard();
  if (reply == TerminalReply::DeviceAttributes) NoteDeviceAttributesAnswer();
}

Clock::time_point EscDeadline() {
  return g_keyboard.LastByteAt + std::chrono::milliseconds(kLoneEscWaitMilliseconds);
}

// The wait's limit: none while no partial keystroke is held, else the exact
// rest of the lone-Esc wait (ppoll takes nanoseconds, so Esc is not held
// back by a rounded-up millisecond).
std::optional<timespec> WaitLimit() {
  if (g_keyboard.Pending.empty()) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(EscDeadline() - Clock::now());
  if (left.count() < 0) left = std::chrono::nanoseconds::zero();
  return timespec{static_cast<time_t>(left.count() / 1'000'000'000),
                  static_cast<long>(left.count() % 1'000'000'000)};
}

constexpr timespec kNoWait{0, 0};

// Waits for the input or a signal; returns the input's poll events, 0 when
// the wait ended for another reason (timeout, signal).
short PollInput(std::optional<timespec> limit) {
  pollfd fds[2] = {{g_keyboard.Fd, POLLIN, 0}, {SignalPipeReadFd(), POLLIN, 0}};
  int ready = ppoll(fds, 2, limit ? &*limit : nullptr, nullptr);
  if (ready < 0) {
    if (errno == EINTR || errno == EAGAIN) return 0;
    EndProgram();  // the input cannot be waited for: no key can come
  }
  return fds[0].revents;
}

// One byte of the input, or nothing when it ended without one. End of input
// or a failing read ends the program, so a dead input never spins.
std::optional<unsigned char> ReadOneByte() {
  unsigned char byte = 0;
  ssize_t count = read(g_keyboard.Fd, &byte, 1);
  if (count == 1) return byte;
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
  EndProgram();
}

// Waits for the next console byte unless one is pending; nothing when the
// lone-Esc wait ran out or a signal was handled first.
std::optional<unsigned char> NextConsoleByte() {
  HandlePendingSignals();
  short events = PollInput(kNoWait);
  if (events == 0) {
    PresentScreen();
    events = PollInput(WaitLimit());
    HandlePendingSignals();
    if (events == 0) return std::nullopt;
  }
  if (!(events & POLLIN)) EndProgram();  // hung up, error or invalid descriptor
  return ReadOneByte();
}

void TakeIn(unsigned char byte) {
  g_keyboard.Pending.push_back(static_cast<char>(byte));
  g_keyboard.LastByteAt = Clock::now();
}

// Takes in the next byte if the terminal already has one, without waiting;
// false when none is there.
bool TakeQueuedConsoleByte() {
  if (!(PollInput(kNoWait) & POLLIN)) return false;
  std::optional<unsigned char> byte = ReadOneByte();
  if (!byte) return false;
  TakeIn(*byte);
  return true;
}

// Bytes are taken one at a time, so keys typed ahead stay queued in the
// terminal until the calls that return them.
std::string ReadConsoleKey() {
  for (;;) {
    if (!g_keyboard.Pending.empty()) {
      // The clock alone does not end the wait: after a busy caller the rest
      // of the sequence may be queued already, and it is taken in first.
      bool expired = Clock::now() >= EscDeadline() && !TakeQueuedConsoleByte();
      DecodedKey decoded = DecodeKey(g_keyboard.Pending, expired, DecoderOptions());
      if (!decoded.NeedMore) {
        g_keyboard.Pending.erase(0, decoded.Consumed);
        ActOnReply(decoded.Reply);
        return decoded.Key;
      }
    }
    if (std::optional<unsigned char> byte = NextConsoleByte()) TakeIn(*byte);
  }
}

std::string ReadRedirectedKey() {
  for (;;) {
    HandlePendingSignals();
    PresentScreen();  // also after a resize or a resume redrew the grid
    short events = PollInput(std::nullopt);
    if (events == 0) continue;
    if (events & POLLNVAL) EndProgram();
    if (std::optional<unsigned char> byte = ReadOneByte()) return std::string(1, static_cast<char>(*byte));
  }
}

}  // namespace

void DiscardAwaitedTerminalAnswer() noexcept {
  if (g_keyboard.Source != KeySource::Console || !TerminalAnswerAwaited()) return;
  // A terminal that answered the protocol query sends its device attributes
  // right behind; otherwise only what has already come is looked at, so a
  // terminal that never answers costs nothing.
  constexpr auto kAnswerWait = std::chrono::milliseconds(100);
  const Clock::time_point answerDeadline = Clock::now() + (KittyKeyboardOn() ? kAnswerWait : Clock::duration{});
  for (;;) {
    if (!g_keyboard.Pending.empty()) {
      DecodedKey decoded = DecodeKey(g_keyboard.Pending, false, DecoderOptions());
      if (!decoded.NeedMore) {
        g_keyboard.Pending.erase(0, decoded.Consumed);
        if (decoded.Reply == TerminalReply::DeviceAttributes) {
          NoteDeviceAttributesAnswer();
          return;
        }
        continue;
      }
    }
    const Clock::time_point deadline = g_keyboard.Pending.empty() ? answerDeadline : EscDeadline();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd input{g_keyboard.Fd, POLLIN, 0};
    if (poll(&input, 1, left > 0 ? static_cast<int>(left) : 0) <= 0 || !(input.revents & POLLIN)) return;
    unsigned char byte = 0;
    if (read(g_keyboard.Fd, &byte, 1) != 1) return;
    g_keyboard.Pending.push_back(static_cast<char>(byte));
    g_keyboard.LastByteAt = Clock::now();
  }
}

void InitKeyboard() { DecideSource(STDIN_FILENO, std::nullopt); }

std::string ReadKey() {
  if (g_reader) return g_reader();
  if (g_keyboard.Source == KeySource::Undecided) InitKeyboard();
  switch (g_keyboard.Source) {
    case KeySource::Console: return ReadConsoleKey();
    case KeySource::Redirected: return ReadRedirectedKey();
    default: EndProgram();
  }
}

void SetKeyReaderForTest(KeyReader reader) { g_reader = std::move(reader); }

void InitKeyboardForTest(int fd, std::optional<KeyDecoderOptions> options) { DecideSource(fd, options); }
