#include "console/tty/wait.h"

#include <poll.h>

#include <array>
#include <cerrno>

#include "console/tty/signals.h"
#include "console/tty/time_left.h"

namespace {

bool Noted(SignalsWatched watched) {
  switch (watched) {
    case SignalsWatched::All: return SignalNoted();
    case SignalsWatched::Termination: return TerminationNoted();
    case SignalsWatched::None: break;
  }
  return false;
}

}  // namespace

WaitEnd WaitFor(std::span<WaitedFd> fds, std::optional<std::chrono::steady_clock::time_point> deadline,
                SignalsWatched watched) noexcept {
  // No allocation: the end's waits run where nothing may throw.
  std::array<pollfd, kMostWaitedFds + 1> polled{};
  if (fds.size() > kMostWaitedFds) return WaitEnd::Failed;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    fds[i].Came = 0;
    polled[i] = {fds[i].Fd, fds[i].Events, 0};
  }
  const std::size_t pipe = fds.size();
  polled[pipe] = {SignalPipeReadFd(), POLLIN, 0};
  for (;;) {
    // Noted while the pipe was read empty by another wait: the note is the
    // truth, the pipe only wakes the sleep. Then the wait only looks.
    const bool noted = Noted(watched);
    std::optional<timespec> limit;
    if (noted)
      limit = timespec{0, 0};
    else if (deadline)
      limit = TimeLeftUntil(*deadline);
    const int ready = ppoll(polled.data(), pipe + 1, limit ? &*limit : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return WaitEnd::Failed;
    }
    bool any = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      fds[i].Came = polled[i].revents;
      any = any || polled[i].revents != 0;
    }
    if (any) return WaitEnd::Ready;
    if (noted || Noted(watched)) return WaitEnd::Signal;
    if (polled[pipe].revents != 0) {
      // Only a signal that this wait does not end on: its note stays for
      // the next wait for keys, its wake-up is used up here.
      ForgetSignalWakeUps();
      continue;
    }
    return WaitEnd::TimedOut;
  }
}

WaitEnd WaitFor(WaitedFd& fd, std::optional<std::chrono::steady_clock::time_point> deadline,
                SignalsWatched watched) noexcept {
  return WaitFor(std::span<WaitedFd>(&fd, 1), deadline, watched);
}
