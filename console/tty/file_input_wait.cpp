#include "console/tty/file_input_wait.h"

#include <poll.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "console/tty/console.h"
#include "console/tty/key_input.h"
#include "console/tty/keyboard.h"
#include "console/tty/program_end.h"
#include "console/tty/signal_actions.h"
#include "console/tty/signals.h"
#include "console/tty/time_left.h"

namespace {

constexpr std::string_view kEsc = "\x1b";

enum class QueuedKeys { NoEsc, Esc, Incomplete };

// Decodes the keys in the pending bytes without taking any: whether one of
// them is Esc, or the last one is still incomplete.
QueuedKeys LookForEsc() {
  const KeyInput& input = TheKeyInput();
  if (input.Source == KeySource::Redirected) return input.Pending == kEsc ? QueuedKeys::Esc : QueuedKeys::NoEsc;
  const bool expired = KeyClock::now() >= EscDeadline();
  const KeyDecoderOptions options = DecoderOptions();
  std::string_view rest = input.Pending;
  while (!rest.empty()) {
    const DecodedKey decoded = DecodeKey(rest, expired, options);
    if (decoded.NeedMore) return QueuedKeys::Incomplete;
    if (decoded.Key == kEsc) return QueuedKeys::Esc;
    rest.remove_prefix(decoded.Consumed);
  }
  return QueuedKeys::NoEsc;
}

// Whether more key bytes may be taken in now: redirected input is one byte
// per key, so one queued byte is all the wait holds.
bool MayTakeInKeys() {
  const KeyInput& input = TheKeyInput();
  if (KeysFromScript()) return false;
  if (input.Source == KeySource::Console) return true;
  return input.Source == KeySource::Redirected && input.Pending.empty();
}

}  // namespace

void AwaitFileInput(int fd) {
  KeyInput& input = TheKeyInput();
  bool keysOpen = true;  // the key input has not ended or failed
  for (;;) {
    HandlePendingSignals();
    PresentScreen();
    const QueuedKeys queued = LookForEsc();
    if (queued == QueuedKeys::Esc) {
      Locate(std::nullopt, 1);
      EndProgram();
    }
    const bool watchKeys = keysOpen && MayTakeInKeys();
    std::optional<timespec> limit;
    if (queued == QueuedKeys::Incomplete) limit = TimeLeftUntil(EscDeadline());
    pollfd fds[3] = {{fd, POLLIN, 0}, {SignalPipeReadFd(), POLLIN, 0}, {watchKeys ? input.Fd : -1, POLLIN, 0}};
    const int ready = ppoll(fds, 3, limit ? &*limit : nullptr, nullptr);
    if (ready < 0 && errno != EINTR && errno != EAGAIN) {
      // The three cannot be waited for together: the file alone, then.
      poll(fds, 1, -1);
      return;
    }
    if (ready <= 0) continue;
    if (fds[0].revents != 0) return;
    if (fds[2].revents & POLLIN) {
      // Ended: the next key wait meets the end and acts on it.
      if (TakeInByte() == ByteIntake::Ended) keysOpen = false;
    } else if (fds[2].revents != 0) {
      keysOpen = false;
    }
  }
}
