#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/screen/glyphs.h"
#include "console/tty/console.h"
#include "console/tty/emergency_restore.h"
#include "console/tty/key_input.h"
#include "console/tty/locale_character_set.h"
#include "console/tty/saved_settings.h"
#include "console/tty/signals.h"
#include "console/tty/terminal.h"
#include "tests/support/escape_codes.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

using namespace escape_codes;

// The descriptors this process has open.
std::set<int> OpenDescriptors() {
  std::set<int> open;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return open;
  // Listing the directory takes a descriptor itself, so it appears in its own listing. It is left
  // out, as it is closed before the set is used.
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) open.insert(std::atoi(entry->d_name));
  closedir(fds);
  return open;
}

// "Bonjour" drawn on the console just opened, then the terminal's output
// held: the next frame waits for room.
void DrawBonjourAndHoldOutput(int slave) {
  ClearScreen();
  PrintText("Bonjour", false);
  PresentScreen();
  tcflow(slave, TCOOFF);
}

// Runs action on another thread once this process sleeps in a poll: in a
// wait for room, when the output is held.
std::thread OnceAsleepInPoll(std::function<void()> action) {
  const pid_t self = getpid();
  return std::thread([self, action = std::move(action)] {
    PollUntil([self] { return AsleepInPoll(self); }, std::chrono::seconds(2));
    action();
  });
}

TEST(ConsoleTerminal, RunOnAPseudoTerminalGivesTheSettingsBackExactly) {
  const SessionRun run = RunInPtySession([](int slave) {
    const termios before = SettingsOf(slave);
    int failures = 0;
    const Console fresh;
    OpenConsole();
    if (!SameSettings(SettingsOf(slave), before)) failures |= 1;  // start-up changes nothing
    ClearScreen();
    PrintText("Bonjour", false);
    if (!IsRaw(SettingsOf(slave))) failures |= 2;
    PresentScreen();
    SuspendConsole();
    if (!SameSettings(SettingsOf(slave), before)) failures |= 4;
    RenewConsole();
    if (!IsRaw(SettingsOf(slave))) failures |= 8;
    Locate(24, 1);
    PrintText(std::string(80, 'x'), false);
    RestoreConsole();
    RestoreConsole();
    if (!SameSettings(SettingsOf(slave), before)) failures |= 16;
    return failures;
  });
  ASSERT_TRUE(run.Started);
  const int status = run.Status;
  const std::string& out = run.Shown;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "start-up changed the settings";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "not raw after the first screen operation";
  EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "suspend did not give the settings back";
  EXPECT_EQ(WEXITSTATUS(status) & 8, 0) << "not raw after resume";
  EXPECT_EQ(WEXITSTATUS(status) & 16, 0) << "restore did not give the settings back";
  EXPECT_LT(WEXITSTATUS(status), 32) << "child could not set up the pty";
  std::string take = std::string(kHideCursor) + std::string(kAutowrapOff);
  std::string giveBack = std::string(kAutowrapOn) + std::string(kShowCursor);
  std::string expected = take + std::string(kResetColours) + std::string(kHome) + std::string(kEraseScreen) +
                         "Bonjour" + CursorTo(1, 8) + giveBack +  // suspended
                         take + std::string(kResetColours) + std::string(kHome) + std::string(kEraseScreen) +
                         "Bonjour" +                                                            // resumed
                         CursorTo(24, 1) + std::string(80, 'x') + CursorTo(24, 80) + giveBack;  // the end
  EXPECT_EQ(out, expected);
}

TEST(ConsoleTerminal, TheControllingTerminalIsKnownByItsOwnDevice) {
  // With standard output on the controlling terminal, the console's
  // descriptor names the same device, so the two can be compared.
  const SessionRun run = RunInPtySession([](int slave) {
    dup2(slave, STDOUT_FILENO);
    const Console fresh;
    const std::set<int> before = OpenDescriptors();
    OpenConsole();
    std::set<int> opened = OpenDescriptors();
    for (int fd : before) opened.erase(fd);
    struct stat console {
    }, output{};
    if (opened.size() != 1 || fstat(*opened.begin(), &console) != 0 || fstat(STDOUT_FILENO, &output) != 0) return 2;
    return console.st_rdev == output.st_rdev ? 0 : 1;
  });
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
}

TEST(ConsoleTerminal, ATerminalThatGoesAwayIsDroppedQuietly) {
  Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  int ready[2], proceed[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(proceed), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeSessionOnPty(pty, false, SizeOf(30, 100));
    const Console fresh;
    OpenConsole();
    ClearScreen();
    PresentScreen();
    char byte = 0;
    if (write(ready[1], &byte, 1) != 1 || read(proceed[0], &byte, 1) != 1) _exit(100);
    for (int page = 0; page < 200; ++page) {
      ClearScreen();
      PrintText(std::string(2000, static_cast<char>('a' + page % 26)), false);
      PresentScreen();
    }
    WriteAtConsoleCursor("fin\r\n");
    RestoreConsole();
    _exit(HasTerminal(TheConsole().Terminal) ? 1 : 0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(pty.Master);  // the terminal hangs up
  ASSERT_EQ(write(proceed[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the terminal was still in use after it went away";
  for (int fd : {ready[0], ready[1], proceed[0], proceed[1]}) close(fd);
}

TEST(ConsoleWithoutTerminal, OperationsActOnTheModelAndDrawNothing) {
  const Console fresh;
  ClearScreen();
  PrintText("abc", true);
  PresentScreen();
  EXPECT_EQ(Screen().At(1, 1).Char, 'a');
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_FALSE(HasTerminal(TheConsole().Terminal));
  EXPECT_EQ(SavedEraseChar(TheConsole().Terminal), 127);
  WriteAtConsoleCursor("x");
  RestoreConsole();
}

// The grid is drawn within the size the terminal tells; a terminal that
// tells none (a pseudo-terminal that nobody sized) is drawn on as 80 by 25,
// its last row and column too.
TEST(ConsoleTerminal, TheGridIsDrawnWithinTheSizeTheTerminalTells) {
  struct Case {
    const char* name;
    int rows, columns;            // as the terminal tells them
    int drawnRows, drawnColumns;  // the terminal that the frame fits
    const char* top;              // row 1 as drawn
    std::string bottom;           // the last row drawn
    // The size it tells once the first frame is drawn (0: never resized):
    // the whole grid is drawn again within it.
    int laterRows = 0, laterColumns = 0;
  };
  const std::string bas = std::string(77, ' ') + "bas";
  const std::vector<Case> cases = {
      {"no size", 0, 0, 25, 80, "haut", bas},     {"no rows", 0, 80, 25, 80, "haut", bas},
      {"no columns", 25, 0, 25, 80, "haut", bas}, {"one row", 1, 80, 1, 80, "haut", "haut"},
      {"one column", 25, 1, 25, 1, "h", ""},      {"one row, then resized", 1, 80, 25, 80, "haut", bas, 25, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionRun run = RunInPtySession([&](int slave) {
      const winsize told = SizeOf(c.rows, c.columns);
      if (ioctl(slave, TIOCSWINSZ, &told) != 0) return 100;
      const Console fresh;
      OpenConsole();
      ClearScreen();
      PrintText("haut", false);
      // A glyph in the last column leaves the cursor where no later move
      // may count on it: "bas" is still drawn at its own place.
      Locate(24, 80);
      PrintText("x", false);
      Locate(25, 78);
      PrintText("bas", false);
      if (c.laterRows != 0) {
        PresentScreen();
        const winsize later = SizeOf(c.laterRows, c.laterColumns);
        if (ioctl(slave, TIOCSWINSZ, &later) != 0) return 100;
        ResizeConsole();
      }
      RestoreConsole();
      return 0;
    });
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(WIFEXITED(run.Status));
    ASSERT_EQ(WEXITSTATUS(run.Status), 0);
    terminal_model::TerminalModel screen(c.drawnRows, c.drawnColumns);
    screen.WholeRun = true;
    screen.Feed(run.Shown);
    EXPECT_EQ(screen.Failure, "") << ::testing::PrintToString(run.Shown);
    EXPECT_EQ(terminal_model::RowText(screen, 1), c.top);
    EXPECT_EQ(terminal_model::RowText(screen, c.drawnRows), c.bottom);
  }
}

// A terminal whose output is held (another process stopped it, or the
// connection stalled) still gets its settings back, and giving it back ends
// within its bounded wait: at the end of the run with a frame still to draw
// (once the terminal took nothing in that wait, the cursor move and the
// restore codes after the frame do not wait again), and when the console
// goes without that end.
TEST(ConsoleTerminal, HeldOutputNeverHoldsGivingTheTerminalBack) {
  for (const bool endOfRun : {true, false}) {
    SCOPED_TRACE(endOfRun ? "the end of the run" : "the console destroyed");
    const SessionRun run = RunInPtySession([endOfRun](int slave) {
      alarm(5);  // a give-back that waits for the output ends the child here
      const termios before = SettingsOf(slave);
      {
        const Console fresh;
        OpenConsole();
        ClearScreen();
        PrintText("Bonjour", false);
        PresentScreen();
        tcflow(slave, TCOOFF);
        PrintText(" encore", false);
        const auto start = std::chrono::steady_clock::now();
        if (endOfRun) RestoreConsole();
        if (std::chrono::steady_clock::now() - start >= 2 * std::chrono::milliseconds(kRestoreWriteWaitMilliseconds))
          return 2;
      }
      return SameSettings(SettingsOf(slave), before) ? 0 : 1;
    });
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(WIFEXITED(run.Status)) << "still waiting for the held output";
    EXPECT_NE(WEXITSTATUS(run.Status), 1) << "the settings were not given back";
    EXPECT_NE(WEXITSTATUS(run.Status), 2) << "each write after the frame waited again";
    EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  }
}

// A run in a session of its own that ended with status 0, its first row
// showing top as the terminal draws everything it was sent.
void ExpectEndedShowingOnTop(const SessionRun& run, std::string_view top) {
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  const terminal_model::TerminalModel screen = terminal_model::ReadScreen(run.Shown);
  EXPECT_EQ(screen.Failure, "");
  EXPECT_EQ(terminal_model::RowText(screen, 1), top) << ::testing::PrintToString(run.Shown);
}

// Output held at the end of the run and going on again within the end's
// bounded wait: the last frame and the restore codes still reach the
// terminal. Another thread lets the output go once the end waits for room.
TEST(ConsoleTerminal, OutputHeldBrieflyAtTheEndStillGetsTheLastFrameAndTheCodes) {
  const SessionRun run = RunInPtySession([](int slave) {
    alarm(10);  // a give-back that waits for ever ends the child here
    const Console fresh;
    OpenConsole();
    DrawBonjourAndHoldOutput(slave);
    std::thread other = OnceAsleepInPoll([slave] { tcflow(slave, TCOON); });
    PrintText(" encore", false);
    RestoreConsole();
    other.join();
    return 0;
  });
  ExpectEndedShowingOnTop(run, "Bonjour encore");
  EXPECT_TRUE(run.Shown.ends_with(std::string(kAutowrapOn) + std::string(kShowCursor)))
      << ::testing::PrintToString(run.Shown);
}

// Keys typed without a pause at the end of the run, on a terminal that has
// not answered its start-up queries yet: the end drops a bounded number of
// them while it waits for the answer, then gives the terminal back all the
// same. The flood here goes on for far more bytes than the end takes in.
TEST(ConsoleTerminal, AFloodOfKeysNeverHoldsTheEnd) {
  constexpr std::size_t kFlood = 1 << 20;
  Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BecomeSessionOnPty(pty, true, SizeOf(25, 80));
    const Console fresh;
    OpenConsole();
    InstallKeySource(STDIN_FILENO);
    ClearScreen();
    PresentScreen();
    RestoreConsole();
    _exit(0);
  }
  const int slave = OpenSlave(pty);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(PollUntil([&] { return IsRaw(SettingsOf(slave)); }, std::chrono::seconds(10)));
  fcntl(pty.Master, F_SETFL, fcntl(pty.Master, F_GETFL) | O_NONBLOCK);
  const std::string keys(4096, 'a');
  std::size_t typed = 0;
  int status = 0;
  bool ended = false;
  while (!ended && typed < kFlood) {
    const ssize_t written = write(pty.Master, keys.data(), keys.size());
    if (written > 0) typed += static_cast<std::size_t>(written);
    char shown[4096];
    while (read(pty.Master, shown, sizeof shown) > 0) {
    }
    ended = waitpid(child, &status, WNOHANG) == child;
    if (written <= 0 && !ended) {
      pollfd room{pty.Master, POLLOUT, 0};
      poll(&room, 1, 10);
    }
  }
  EXPECT_TRUE(ended) << "still at the end after " << typed << " keys";
  if (!ended) waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  close(slave);
  close(pty.Master);
}

// A frame abandoned part way, a termination ending its wait for a terminal
// whose output is held: once the output goes on, the end draws the last
// frame whole, not only what changed after the abandoned one.
TEST(ConsoleTerminal, AFrameAbandonedForATerminationIsDrawnWholeAtTheEnd) {
  const SessionRun run = RunInPtySession([](int slave) {
    alarm(10);
    InstallSignalHandlers();
    const Console fresh;
    OpenConsole();
    DrawBonjourAndHoldOutput(slave);
    const pthread_t drawer = pthread_self();
    std::thread other = OnceAsleepInPoll([drawer] { pthread_kill(drawer, SIGTERM); });
    PrintText(" encore", false);
    PresentScreen();
    other.join();
    tcflow(slave, TCOON);
    RestoreConsole();
    return 0;
  });
  ExpectEndedShowingOnTop(run, "Bonjour encore");
}

// During the run a frame waits for a terminal whose output is held, however
// long: once the output goes on again, the frame is drawn. Another process
// holds the output here for twice the bounded wait of the end of the run.
TEST(ConsoleTerminal, AFrameWaitsForHeldOutputUntilItGoesOn) {
  const SessionRun run = RunInPtySession([](int slave) {
    alarm(10);  // a frame that is never drawn ends the child here
    const Console fresh;
    OpenConsole();
    DrawBonjourAndHoldOutput(slave);
    std::atomic<bool> released{false};
    std::thread other([slave, &released] {
      std::this_thread::sleep_for(2 * std::chrono::milliseconds(kRestoreWriteWaitMilliseconds));
      released = true;
      tcflow(slave, TCOON);
    });
    PrintText(" encore", false);
    PresentScreen();
    // The frame came back only once the output went on.
    const bool waited = released;
    other.join();
    RestoreConsole();
    return waited ? 0 : 1;
  });
  ExpectEndedShowingOnTop(run, "Bonjour encore");
}

// Once the terminal was given back at the end, even a run that never drew:
// later screen operations act on the model alone, and the terminal stays as
// found, nothing written to it.
TEST(ConsoleTerminal, AfterTheEndScreenOperationsLeaveTheTerminalAlone) {
  const SessionRun run = RunInPtySession([](int slave) {
    const termios before = SettingsOf(slave);
    const Console fresh;
    OpenConsole();
    RestoreConsole();
    ClearScreen();
    PrintText("Bonjour", false);
    PresentScreen();
    if (Screen().At(1, 1).Char != 'B') return 2;
    return SameSettings(SettingsOf(slave), before) ? 0 : 1;
  });
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0) << "1: the terminal was taken again";
  EXPECT_EQ(run.Shown, "");
}

// Giving the terminal back from a fault handler acts once: a second fault
// signal handled before the process dies (one sent while the first handler
// ran) neither writes the restore codes again nor sets the settings again.
TEST(ConsoleTerminal, TheFaultHandlersGiveBackActsOnlyOnce) {
  const SessionRun run = RunInPtySession([](int slave) -> int {
    const Console fresh;
    OpenConsole();
    ClearScreen();
    PresentScreen();
    EmergencyRestoreTerminal();
    termios changed = SettingsOf(slave);
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(slave, TCSANOW, &changed) != 0) _exit(100);
    EmergencyRestoreTerminal();
    // As the handler's default action would: no end of the run after it.
    _exit((SettingsOf(slave).c_lflag & ECHO) == 0 ? 0 : 1);
  });
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0) << "1: the settings were set again";
  EXPECT_EQ(run.Shown, std::string(kHideCursor) + std::string(kAutowrapOff) + std::string(kResetColours) +
                           std::string(kHome) + std::string(kEraseScreen) + std::string(kAutowrapOn) +
                           std::string(kShowCursor));
}

// Settings given back from the background are left to the foreground, also
// when the foreground's process group has no number the program can see
// (it lives outside the program's pid namespace, and the terminal tells 0
// as its foreground). The child shows with 0 that the settings the
// foreground set stayed; 77: no such pid namespace can be made here.
TEST(SavedTerminalSettings, AForegroundOutsideThePidNamespaceKeepsItsSettings) {
  Pty pty = OpenPty();
  ASSERT_FALSE(pty.SlaveName.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int slave = BecomeSessionOnPty(pty, true);
    if (unshare(CLONE_NEWPID) != 0) _exit(77);
    const pid_t inner = fork();
    if (inner < 0) _exit(100);
    if (inner == 0) {
      // The program's own group, in the background: the foreground is the
      // session's first group, outside.
      if (setpgid(0, 0) != 0 || tcgetpgrp(slave) != 0) _exit(77);
      signal(SIGTTOU, SIG_IGN);
      SavedSettings saved;
      if (!saved.Save(slave)) _exit(100);
      termios foregrounds = saved.Settings();
      foregrounds.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      if (tcsetattr(slave, TCSANOW, &foregrounds) != 0) _exit(100);
      if (!saved.GiveBack()) _exit(2);
      _exit((SettingsOf(slave).c_lflag & ECHO) == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(inner, &status, 0) != inner || !WIFEXITED(status)) _exit(100);
    _exit(WEXITSTATUS(status));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(pty.Master);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no pid namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the saved settings were set over the foreground's";
}

// Whether signal waits, blocked, on the thread (SigPnd of its status).
bool PendingOnThread(pid_t thread, int signal) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// A fault while the terminal's output is held, and a termination signal
// while the fault's give-back waits for room: the termination waits, and
// once the output goes on the restore codes still reach the terminal before
// the program dies of the fault.
TEST(ConsoleTerminal, ATerminationDuringTheFaultsGiveBackWaitsForIt) {
  const SessionRun run = RunInPtySession([](int slave) {
    alarm(10);
    InstallSignalHandlers();
    const Console fresh;
    OpenConsole();
    ClearScreen();
    PresentScreen();
    tcflow(slave, TCOOFF);
    const pid_t self = getpid();
    const pthread_t faulting = pthread_self();
    std::thread other([slave, self, faulting] {
      PollUntil([self] { return AsleepInPoll(self); }, std::chrono::seconds(2));
      pthread_kill(faulting, SIGTERM);
      PollUntil([self] { return PendingOnThread(self, SIGTERM); }, std::chrono::seconds(1));
      tcflow(slave, TCOON);
    });
    other.detach();
    raise(SIGSEGV);
    return 0;
  });
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(WIFSIGNALED(run.Status));
  EXPECT_EQ(WTERMSIG(run.Status), SIGSEGV);
  EXPECT_TRUE(run.Shown.ends_with(std::string(kAutowrapOn) + std::string(kShowCursor)))
      << ::testing::PrintToString(run.Shown);
}

// Text written over the grid (the fatal report) comes after the grid as it
// stands, changes not yet drawn included, from the grid's cursor on.
TEST(ConsoleTerminal, TextOverTheGridFollowsTheGridAsItStands) {
  const SessionRun run = RunInPtySession([](int) {
    const Console fresh;
    OpenConsole();
    ClearScreen();
    PrintText("Bonjour", false);
    WriteAtConsoleCursor(" et fin");
    RestoreConsole();
    return 0;
  });
  ExpectEndedShowingOnTop(run, "Bonjour et fin");
}

// Once text is written over the grid, the grid is drawn no more: a change
// made to it after the text never reaches the terminal, not even at the end.
TEST(ConsoleTerminal, AfterTextOverTheGridTheGridIsDrawnNoMore) {
  const SessionRun run = RunInPtySession([](int) {
    const Console fresh;
    OpenConsole();
    ClearScreen();
    PrintText("Bonjour", false);
    WriteAtConsoleCursor(" et fin");
    Locate(1, 1);
    PrintText("Au revoir", false);
    WriteAtConsoleCursor(".");
    RestoreConsole();
    return 0;
  });
  ExpectEndedShowingOnTop(run, "Bonjour et fin.");
}

}  // namespace
