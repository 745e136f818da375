#pragma once
// The one wait of the program: sleep until a descriptor is ready, a signal
// is noted or a deadline passes. The signal pipe (signals.h) is always
// watched, so a signal noted just before the wait still ends it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

// A descriptor waited for: the poll events wanted, and those that came
// (hang-up and errors included). A negative Fd is left out.
struct WaitedFd {
  int Fd = -1;
  short Events = 0;
  short Came = 0;
};

// The most descriptors one wait takes (the signal pipe not counted).
inline constexpr std::size_t kMostWaitedFds = 3;

enum class WaitEnd {
  Ready,     // at least one descriptor has events in Came
  Signal,    // a signal was noted: act on it (signal_actions.h)
  TimedOut,  // the deadline passed first
  Failed,    // the descriptors cannot be waited for
};

// Which signals end the wait. A signal that does not end it only wakes it
// (the wake-up is used up, the note stays for the next wait for keys): a
// write waits through a stop or a resize, and the end's last drain of the
// terminal's answer through every signal.
enum class SignalsWatched { All, Termination, None };

// Waits for fds until the deadline (none: no limit; one passed: only looks).
// A descriptor ready counts before a signal noted at the same time.
WaitEnd WaitFor(std::span<WaitedFd> fds, std::optional<std::chrono::steady_clock::time_point> deadline,
                SignalsWatched watched = SignalsWatched::All) noexcept;

// The same for one descriptor.
WaitEnd WaitFor(WaitedFd& fd, std::optional<std::chrono::steady_clock::time_point> deadline,
                SignalsWatched watched = SignalsWatched::All) noexcept;
