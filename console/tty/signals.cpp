#include "console/tty/signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "console/tty/emergency_restore.h"

namespace {

// What the handlers touch, and so what stays at file scope: a handler has
// no other way to reach it. Everything else of a run is in its state
// structs (console_state.h and the others).
struct SignalState {
  volatile std::sig_atomic_t Terminate = 0;
  volatile std::sig_atomic_t Stop = 0;
  volatile std::sig_atomic_t Continue = 0;
  volatile std::sig_atomic_t Resize = 0;
  int Pipe[2] = {-1, -1};
  // The stack that the fault handlers run on: a fault from an exhausted
  // stack has no room left on that one, and without a stack of its own the
  // process would die with the terminal raw. Static, so that nothing is
  // allocated for it; far more than the handler's few calls take, and than
  // the largest signal frame of the machine.
  alignas(16) char FaultStack[64 * 1024];
};

SignalState g_signals;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the handlers' own

// Async-signal-safe only: a flag and one byte into the self-pipe.
void NoteSignal(int signal) {
  const int savedErrno = errno;
  switch (signal) {
    case SIGTSTP: g_signals.Stop = 1; break;
    // A continue undoes a stop asked for before it: acting on that stop
    // later would stop the program after its continue, for good.
    case SIGCONT:
      g_signals.Continue = 1;
      g_signals.Stop = 0;
      break;
    case SIGWINCH: g_signals.Resize = 1; break;
    default: g_signals.Terminate = 1; break;
  }
  if (g_signals.Pipe[1] >= 0) {
    const char byte = 1;
    // A full pipe already wakes the reader; the byte is not needed then.
    [[maybe_unused]] ssize_t written = write(g_signals.Pipe[1], &byte, 1);
  }
  errno = savedErrno;
}

// A fault of the program: the terminal given back, then the default action,
// so that the fault still shows (core dump, status). On return the signal,
// raised again, is delivered with the default action; a real fault happens
// again at the same instruction.
void GiveTerminalBackAndDie(int signal) {
  EmergencyRestoreTerminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// flags: SA_ONSTACK or none; never SA_RESTART: waits must see EINTR.
void SetHandler(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void InstallFaultStack() {
  stack_t stack{};
  stack.ss_sp = g_signals.FaultStack;
  stack.ss_size = sizeof g_signals.FaultStack;
  sigaltstack(&stack, nullptr);
}

void DrainPipe() {
  if (g_signals.Pipe[0] < 0) return;
  char buffer[64];
  while (read(g_signals.Pipe[0], buffer, sizeof buffer) > 0) {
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
// clang-format off: a table, laid out as one
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU,
                                       SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSYS,  SIGSTKFLT, SIGTRAP};
// clang-format on
constexpr int kJobControlSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

}  // namespace

void InstallSignalHandlers() {
  if (g_signals.Pipe[0] < 0 && pipe2(g_signals.Pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    g_signals.Pipe[0] = g_signals.Pipe[1] = -1;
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
  pending.Stop = TakeFlag(g_signals.Stop);
  pending.Continue = TakeFlag(g_signals.Continue);
  pending.Resize = TakeFlag(g_signals.Resize);
  return pending;
}

bool TerminationNoted() { return g_signals.Terminate != 0; }

bool SignalNoted() { return g_signals.Terminate || g_signals.Stop || g_signals.Continue || g_signals.Resize; }

void ForgetSignalWakeUps() { DrainPipe(); }

void StopForReal() {
  // Continued already while the terminal was given back: stopping now would
  // outlast the continue. (One that comes between this test and the raise
  // is still lost: no call stops a process only if no continue came.)
  if (g_signals.Continue) return;
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  SetHandler(SIGTSTP, NoteSignal);
}

int SignalPipeReadFd() { return g_signals.Pipe[0]; }
