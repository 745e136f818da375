#include "console/tty/emergency_restore.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// The fields are plain; Ready says when they may be read. The compiler may
// move plain stores across a volatile one, so fences keep the order: the
// fields are written only after Ready went to 0 and before it goes to 1,
// and the handler reads them only after it saw 1.
struct EmergencyRestore {
  volatile std::sig_atomic_t Ready = 0;
  int Fd = -1;
  bool RestoreSettings = false;
  termios Settings{};
  int InputFd = -1;  // -1: standard input is not to be restored
  termios InputSettings{};
  char Bytes[64] = {};
  std::size_t Length = 0;
};

// Read by the fault handler, which has no other way to reach it.
EmergencyRestore g_emergency;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

void PrepareEmergencyRestore(int fd, const termios* settings, int inputFd, const termios* inputSettings,
                             std::string_view codes) noexcept {
  g_emergency.Ready = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_emergency.Fd = fd;
  g_emergency.RestoreSettings = settings != nullptr;
  if (settings != nullptr) g_emergency.Settings = *settings;
  g_emergency.InputFd = inputSettings != nullptr ? inputFd : -1;
  if (inputSettings != nullptr) g_emergency.InputSettings = *inputSettings;
  g_emergency.Length = std::min(codes.size(), sizeof g_emergency.Bytes);
  std::copy_n(codes.data(), g_emergency.Length, g_emergency.Bytes);
  std::atomic_signal_fence(std::memory_order_release);
  g_emergency.Ready = 1;
}

void ForgetEmergencyRestore() noexcept {
  g_emergency.Ready = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void EmergencyRestoreTerminal() noexcept {
  if (!g_emergency.Ready) return;
  g_emergency.Ready = 0;
  std::atomic_signal_fence(std::memory_order_acquire);
  const int savedErrno = errno;
  if (g_emergency.RestoreSettings) tcsetattr(g_emergency.Fd, TCSANOW, &g_emergency.Settings);
  if (g_emergency.InputFd >= 0) tcsetattr(g_emergency.InputFd, TCSANOW, &g_emergency.InputSettings);
  // A poll of its own, not WaitFor (wait.h): a signal handler may call only
  // async-signal-safe functions, and must leave the signal notes alone.
  pollfd wait{g_emergency.Fd, POLLOUT, 0};
  if (poll(&wait, 1, kRestoreWriteWaitMilliseconds) == 1) [[maybe_unused]]
    ssize_t written = write(g_emergency.Fd, g_emergency.Bytes, g_emergency.Length);
  errno = savedErrno;
}
