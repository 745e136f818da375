#include "console/tty/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/tty/signals.h"
#include "console/tty/write_all.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct WaitCase {
  const char* name;
  int signal;     // raised before the wait, 0 for none
  bool readable;  // the descriptor has a byte to read
  SignalsWatched watched;
  WaitEnd end;
  // A write's wait ran first and used up the signal's wake-up.
  bool wakeUpUsed = false;
};

// Runs the cases with the program's handlers and signals raised for real:
// 0, or 1 + the index of the first case that failed.
int FirstFailing(const std::vector<WaitCase>& cases) {
  InstallSignalHandlers();
  int index = 0;
  for (const WaitCase& c : cases) {
    ++index;
    TakePendingSignals();  // nothing left from the case before
    int fds[2];
    if (pipe(fds) != 0) return 100;
    if (c.readable && write(fds[1], "x", 1) != 1) return 100;
    if (c.signal != 0) raise(c.signal);
    WaitedFd input{fds[0], POLLIN};
    if (c.wakeUpUsed) WaitFor(input, Clock::now() + 1ms, SignalsWatched::Termination);
    const WaitEnd end = WaitFor(input, Clock::now() + 30ms, c.watched);
    close(fds[0]);
    close(fds[1]);
    if (end != c.end) return index;
    // A signal it slept through is still noted for the next wait.
    if (c.signal == SIGWINCH && c.watched == SignalsWatched::Termination && !TakePendingSignals().Resize) return index;
  }
  return 0;
}

TEST(Wait, EndsOnWhatItWatchesAndSleepsThroughTheRest) {
  const std::vector<WaitCase> cases = {
      {"nothing comes: the deadline", 0, false, SignalsWatched::All, WaitEnd::TimedOut},
      {"a byte to read", 0, true, SignalsWatched::All, WaitEnd::Ready},
      {"a resize noted before the wait", SIGWINCH, false, SignalsWatched::All, WaitEnd::Signal},
      {"a descriptor ready counts before a signal", SIGWINCH, true, SignalsWatched::All, WaitEnd::Ready},
      {"a resize whose wake-up a write used up", SIGWINCH, false, SignalsWatched::All, WaitEnd::Signal, true},
      {"a write waits through a resize", SIGWINCH, false, SignalsWatched::Termination, WaitEnd::TimedOut},
      {"a write ends on a termination", SIGTERM, false, SignalsWatched::Termination, WaitEnd::Signal},
      {"the end's drain waits through a termination", SIGTERM, false, SignalsWatched::None, WaitEnd::TimedOut},
  };
  // In a child: the handlers stay out of the other tests.
  EXPECT_EXIT(_exit(FirstFailing(cases)), ::testing::ExitedWithCode(0), "")
      << "0 is all passed; n is the case at index n - 1";
}

// A wait the kernel refuses (more descriptors than the process may have
// open): 0 when it is reported at once instead of being tried again for
// ever.
int RefusedWaitFails() {
  InstallSignalHandlers();
  int fds[2];
  if (pipe(fds) != 0) return 100;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 100;
  limit.rlim_cur = 1;  // below the descriptor and the signal pipe
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 100;
  // A wait that never returns dies of the alarm.
  signal(SIGALRM, SIG_DFL);
  alarm(2);
  WaitedFd input{fds[0], POLLIN};
  return WaitFor(input, Clock::now() + 30ms) == WaitEnd::Failed ? 0 : 1;
}

TEST(Wait, ARefusedWaitFails) {
  // In a child: the handlers and the limit stay out of the other tests.
  EXPECT_EXIT(_exit(RefusedWaitFails()), ::testing::ExitedWithCode(0), "");
}

// Started with standard input closed, so that the handlers' own descriptors
// take its number: once a signal is acted on, a wait still sleeps instead of
// spinning. 0 when it slept and ended on its descriptor.
int SleepsAfterASignalWithStandardInputClosed() {
  close(STDIN_FILENO);
  InstallSignalHandlers();
  raise(SIGWINCH);
  TakePendingSignals();  // acted on, as the input pump does
  int fds[2];
  if (pipe(fds) != 0) return 100;
  bool slept = false;
  std::thread watcher([&] {
    slept = PollUntil([] { return AsleepInPoll(getpid()); }, std::chrono::seconds(5));
    if (write(fds[1], "x", 1) != 1) slept = false;
  });
  WaitedFd input{fds[0], POLLIN};
  const WaitEnd end = WaitFor(input, std::nullopt);
  watcher.join();
  return slept && end == WaitEnd::Ready ? 0 : 1;
}

TEST(Wait, SleepsAfterASignalWithStandardInputClosed) {
  EXPECT_EXIT(_exit(SleepsAfterASignalWithStandardInputClosed()), ::testing::ExitedWithCode(0), "");
}

// A resize noted while a write waited for room, which used up its wake-up:
// the next wait for keys ends on it at once instead of sleeping until a key
// comes. 0 when the wait ended on the resize; a wait that sleeps is woken
// by a byte and ends Ready instead.
int EndsAtOnceOnASignalWhoseWakeUpAWriteUsedUp() {
  InstallSignalHandlers();
  TakePendingSignals();
  int fds[2];
  if (pipe(fds) != 0) return 100;
  WaitedFd input{fds[0], POLLIN};
  raise(SIGWINCH);
  WaitFor(input, Clock::now() + 1ms, SignalsWatched::Termination);  // the write's wait
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    if (PollUntil([&] { return ended || AsleepInPoll(getpid()); }, std::chrono::seconds(5)) && !ended) [[maybe_unused]]
      const ssize_t written = write(fds[1], "x", 1);
  });
  const WaitEnd end = WaitFor(input, std::nullopt);
  ended = true;
  watcher.join();
  return end == WaitEnd::Signal ? 0 : 1;
}

TEST(Wait, EndsAtOnceOnASignalWhoseWakeUpAWriteUsedUp) {
  EXPECT_EXIT(_exit(EndsAtOnceOnASignalWhoseWakeUpAWriteUsedUp()), ::testing::ExitedWithCode(0), "");
}

// A write to a blocking pipe that nobody reads (standard output is never
// made non-blocking) ends on a termination signal as Held: the bytes that
// fit went, and the rest is given up. 0 when it ended so while nothing was
// read; a write that goes on through the signal ends only once the pipe is
// read, and gives 1.
int ATerminationEndsABlockingWriteToAPipeNobodyReads() {
  InstallSignalHandlers();
  int ends[2];
  if (pipe(ends) != 0) return 100;
  const pthread_t writer = pthread_self();
  const pid_t writerId = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    // Asleep, and the pipe full: it holds the same count twice.
    int held = -1;
    PollUntil(
        [&] {
          int now = 0;
          ioctl(ends[0], FIONREAD, &now);
          const bool full = now > 0 && now == held && ProcessState(writerId) == 'S';
          held = now;
          return full;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(20));
    pthread_kill(writer, SIGTERM);
    if (PollUntil([&] { return ended.load(); }, std::chrono::seconds(2))) return;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    while (!ended) {
      char buffer[4096];
      [[maybe_unused]] const ssize_t got = read(ends[0], buffer, sizeof buffer);
    }
  });
  const WriteEnd end = WriteAll(ends[1], std::string(1 << 20, 'x'), RoomWait::UntilTermination);
  ended = true;
  watcher.join();
  return end == WriteEnd::Held ? 0 : 1;
}

TEST(Wait, ATerminationEndsABlockingWriteToAPipeNobodyReads) {
  EXPECT_EXIT(_exit(ATerminationEndsABlockingWriteToAPipeNobodyReads()), ::testing::ExitedWithCode(0), "");
}

// The same on a blocking terminal whose output nobody reads: once a
// termination is noted, the write ends when the terminal takes no more,
// instead of sleeping inside a write that the terminal took only part of.
// How much room is left when it runs short depends on the kernel's own
// moving of the bytes, so the write is tried on several terminals, each
// after a start of another length. A write that sleeps is ended by the
// alarm, and the child dies of it.
int ATerminationEndsABlockingWriteToATerminalNobodyReads() {
  InstallSignalHandlers();
  raise(SIGTERM);
  std::signal(SIGALRM, SIG_DFL);
  alarm(20);
  for (const std::size_t start : std::initializer_list<std::size_t>{1000, 1500, 2100, 2500, 3000, 3333, 3700, 4000}) {
    const Pty pty = OpenPty();
    const int terminal = OpenSlave(pty);
    if (terminal < 0) return 100;
    if (write(terminal, std::string(start, 'x').data(), start) != static_cast<ssize_t>(start)) return 101;
    const int nextFree = dup(terminal);
    close(nextFree);
    if (WriteAll(terminal, std::string(1 << 20, 'x'), RoomWait::UntilTermination) != WriteEnd::Held) return 1;
    // The terminal's own open is closed again.
    const int stillFree = dup(terminal);
    close(stillFree);
    if (stillFree != nextFree) return 2;
    close(terminal);
    close(pty.Master);
  }
  return 0;
}

TEST(Wait, ATerminationEndsABlockingWriteToATerminalNobodyReads) {
  EXPECT_EXIT(_exit(ATerminationEndsABlockingWriteToATerminalNobodyReads()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
