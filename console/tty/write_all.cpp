#include "console/tty/write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

#include "console/tty/emergency_restore.h"
#include "console/tty/same_terminal.h"
#include "console/tty/wait.h"

namespace {

// Whether fd can take bytes now or came to: false when the wait ran out or
// a termination signal ended it. A failure is left for the next write to
// report.
bool AwaitRoom(int fd, RoomWait wait) {
  WaitedFd output{fd, POLLOUT};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (wait == RoomWait::Bounded)
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestoreWriteWaitMilliseconds);
  const WaitEnd end =
      WaitFor(output, deadline, wait == RoomWait::Bounded ? SignalsWatched::None : SignalsWatched::Termination);
  return end == WaitEnd::Ready || end == WaitEnd::Failed;
}

}  // namespace

WriteEnd WriteAll(int fd, std::string_view bytes, RoomWait wait) {
  const int flags = fcntl(fd, F_GETFL);
  const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  // Open for reading only (a pipe's read end never polls writable): no room
  // ever comes, and the write could only fail.
  if (!bytes.empty() && flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) return WriteEnd::Failed;
  // A blocking terminal may take part of a write and then sleep in it, past
  // any signal: it is written through an open of its own that never blocks.
  if (blocking && !bytes.empty()) {
    const int own = OpenTerminalAgain(fd, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (own >= 0) {
      const WriteEnd end = WriteAll(own, bytes, wait);
      close(own);
      return end;
    }
  }
  while (!bytes.empty()) {
    if (blocking && !AwaitRoom(fd, wait)) return WriteEnd::Held;
    const std::size_t chunk = blocking ? std::min(bytes.size(), std::size_t{PIPE_BUF}) : bytes.size();
    const ssize_t written = write(fd, bytes.data(), chunk);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return WriteEnd::Failed;
    if (written == 0) return WriteEnd::Failed;
    if (!blocking && !AwaitRoom(fd, wait)) return WriteEnd::Held;
  }
  return WriteEnd::Done;
}
