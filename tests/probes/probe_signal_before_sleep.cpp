// Waits for keys as probe_wait_keys does, but a SIGTERM lands at the worst
// moment: the first time a wait is about to sleep without a time limit,
// after it has looked at the signals noted and before the kernel puts it to
// sleep. The wait must still end at once, and the program with it. When fd
// 3 is open, the process id is written there once the screen is up.
//
// The moment is made by standing in for ppoll (and for its checked form,
// which the optimised builds call): the signal is raised just before the
// real call.
#undef _FORTIFY_SOURCE  // ppoll declared plainly, so that it can be defined here

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <string_view>

#include "console/run/error_trap.h"
#include "console/run/keyboard.h"
#include "console/run/program.h"
#include "console/run/program_end.h"
#include "console/tty/console.h"
#include "tests/probes/probe_ready.h"

namespace {

bool g_armed = false;

int PollAfterTheLook(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  if (g_armed && timeout == nullptr) {
    g_armed = false;
    raise(SIGTERM);
  }
  // The kernel's call itself: it may change the timeout it is given.
  timespec left{};
  if (timeout != nullptr) left = *timeout;
  return static_cast<int>(
      syscall(SYS_ppoll, fds, count, timeout != nullptr ? &left : nullptr, mask, std::size_t{_NSIG / 8}));
}

[[noreturn]] void Target() { EndProgram(); }

void Entry() {
  ClearScreen();
  ArmErrorTrap(Target);
  PrintText("PROBE READY", true);
  PresentScreen();
  AnnounceReady();
  g_armed = true;
  for (;;)
    if (ReadKey() == std::string_view("q")) EndProgram();
}

}  // namespace

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  return PollAfterTheLook(fds, count, timeout, mask);
}

// The checked form, by the C library's own name.
extern "C" int __ppoll_chk(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask, std::size_t) {
  return PollAfterTheLook(fds, count, timeout, mask);
}

int main(int argc, char** argv) { return RunProgram(argc, argv, Entry, STDIN_FILENO); }
