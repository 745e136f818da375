#include "console/tty/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "console/tty/emergency_restore.h"

namespace {

volatile std::sig_atomic_t g_terminate = 0;
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_continue = 0;
volatile std::sig_atomic_t g_resize = 0;

int g_pipe[2] = {-1, -1};

// Async-signal-safe only: a flag and one byte into the self-pipe.
void NoteSignal(int signal) {
  const int savedErrno = errno;
  switch (signal) {
    case SIGTSTP: g_stop = 1; break;
    // A continue undoes a stop asked for before it: acting on that stop
    // later would stop the program after its continue, for good.
    case SIGCONT:
      g_continue = 1;
      g_stop = 0;
      break;
    case SIGWINCH: g_resize = 1; break;
    default: g_terminate = 1; break;
  }
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    // A full pipe already wakes the reader; the byte is not needed then.
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &byte, 1);
  }
  errno = savedErrno;
}

// A fault of the program: the terminal given back, then the default action,
// so that the fault still shows (core dump, status). On return the signal,
// raised again, is delivered with the default action; a real fault happens
// again at the same instruction.
void GiveTerminalBackAndDie(int signal) {
  EmergencyRestoreTerminal();
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// flags: SA_ONSTACK or none; never SA_RESTART: waits must see EINTR.
void SetHandler(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// The stack that the fault handlers run on: a fault from an exhausted stack
// has no room left on that one, and without a stack of its own the process
// would die with the terminal raw. Static, so that nothing is allocated for
// it; far more than the handler's few calls take, and than the largest
// signal frame of the machine.
alignas(16) char g_faultStack[64 * 1024];

void InstallFaultStack() {
  stack_t stack{};
  stack.ss_sp = g_faultStack;
  stack.ss_size = sizeof g_faultStack;
  sigaltstack(&stack, nullptr);
}

void DrainPipe() {
  if (g_pipe[0] < 0) return;
  char buffer[64];
  while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

// Every signal whose default action ends the process, other than the faults
// below and SIGPIPE (ignored: a write to a closed pipe fails as a write), ends
// the program as SIGTERM does; the real-time signals too.
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT,   SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGPWR,
                                       SIGIO,   SIGSYS,  SIGSTKFLT, SIGTRAP};
constexpr int kJobControlSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

}  // namespace

void InstallSignalHandlers() {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
  for (int signal : kTerminationSignals) SetHandler(signal, NoteSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) SetHandler(signal, NoteSignal);
  for (int signal : kJobControlSignals) SetHandler(signal, NoteSignal);
  InstallFaultStack();
  for (int signal : kFaultSignals) SetHandler(signal, GiveTerminalBackAndDie, SA_ONSTACK);
  SetHandler(SIGPIPE, SIG_IGN);
}

PendingSignals TakePendingSignals() {
  // Drain first: a signal that lands after this is still seen in its flag.
  DrainPipe();
  PendingSignals pending;
  pending.Stop = TakeFlag(g_stop);
  pending.Continue = TakeFlag(g_continue);
  pending.Resize = TakeFlag(g_resize);
  return pending;
}

bool TerminationNoted() { return g_terminate != 0; }

bool SignalNoted() { return g_terminate || g_stop || g_continue || g_resize; }

void ForgetSignalWakeUps() { DrainPipe(); }

void StopForReal() {
  // Continued already while the terminal was given back: stopping now would
  // outlast the continue. (One that comes between this test and the raise
  // is still lost: no call stops a process only if no continue came.)
  if (g_continue) return;
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  SetHandler(SIGTSTP, NoteSignal);
}

int SignalPipeReadFd() { return g_pipe[0]; }
