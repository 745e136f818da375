#pragma once
// Signals from outside (termination, job control, resizing): the handlers
// only note them; the input pump (input_pump.h, signal_actions.h) acts on them later from
// the main flow.

// Installs the handlers (without SA_RESTART, so blocking calls return EINTR)
// and ignores SIGPIPE. Every signal that would end the process is noted as a
// termination, except the faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT),
// whose handler gives the terminal back at once and then dies of the signal;
// it runs on a stack of its own, so that an exhausted stack is a fault like
// any other. Idempotent.
void InstallSignalHandlers();

// The job-control signals noted since the last call, cleared as they are
// returned; the self-pipe is drained. A termination (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT and the rest) is not among them: once noted it stays noted for the
// rest of the run (TerminationNoted), so that every wait after it ends too.
struct PendingSignals {
  bool Stop = false;      // SIGTSTP
  bool Continue = false;  // SIGCONT
  bool Resize = false;    // SIGWINCH
};
PendingSignals TakePendingSignals();

// Whether a termination signal has been noted.
bool TerminationNoted();
// Whether any signal is noted and not taken yet; nothing is taken.
bool SignalNoted();
// Empties the self-pipe and leaves the notes: for a wait that goes on
// sleeping through a signal it does not act on (wait.h).
void ForgetSignalWakeUps();

// Stops the process the way SIGTSTP would have without our handler, and
// returns once it is continued (or at once when the kernel refuses to stop
// an orphaned process group). The handler is back afterwards. Does not stop
// when a SIGCONT came since the signals were last taken: a continue undoes
// the stops asked for before it (and a SIGCONT clears a noted SIGTSTP).
void StopForReal();

// The self-pipe's read end, readable while a signal is pending; -1 before
// InstallSignalHandlers.
int SignalPipeReadFd();
