// Stops and continues as a user meets them in a shell: the real program on a
// pseudo-terminal, run as a job by a small job-control shell that, as a real
// one does, takes the terminal back on every stop of the job, sets its own
// settings and writes its own line, and gives the terminal to the job again
// on fg. What the terminal shows is read back through the terminal model.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/escape_codes.h"
#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/pty_session.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr std::string_view kEscKey = "\x1b";
using escape_codes::kCsi;
// The shell's own settings: the terminal's first ones with one flag apart,
// so that they can be told from the ones that the program gives back; that
// flag (TOSTOP, stty tostop) stops a process that writes to the terminal
// from the background.
termios ShellsOwn(termios settings) {
  settings.c_lflag ^= TOSTOP;
  return settings;
}
// What the shell writes on row 1 when the job stops.
constexpr std::string_view kStoppedLine = "[1]+  Stopped";

// The processes of a process group.
std::vector<pid_t> GroupMembers(pid_t group) {
  std::vector<pid_t> members;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid > 0 && getpgid(pid) == group) members.push_back(pid);
  }
  closedir(proc);
  return members;
}

// How the shell below runs its jobs: it takes the terminal back on their
// stops, sets its own settings and writes its line.
PtyOptions ShellOptions() {
  PtyOptions options;
  options.TakeTerminalBackOnStop = true;
  options.ShellSettings = ShellsOwn;
  options.StopText = std::string(kCsi) + "1;1H" + std::string(kStoppedLine) + std::string(kCsi) + "K";
  return options;
}

// The program (or a script that runs it) as the job of that shell.
PtySession ShellJob(const std::string& program, const std::vector<std::string>& args,
                    const PtyOptions& options = ShellOptions()) {
  return PtySession(program, args, options);
}

// The screen as the terminal draws everything shown so far.
terminal_model::TerminalModel ScreenOf(const PtySession& shell) { return terminal_model::ReadScreen(shell.Shown()); }

bool RowShows(const PtySession& shell, int row, std::string_view text) {
  const terminal_model::TerminalModel model = ScreenOf(shell);
  return !model.Failed() && terminal_model::RowText(model, row).find(text) != std::string::npos;
}

// Three pages of numbered lines.
std::string ThreePages() {
  std::string text;
  for (int line = 1; line <= 60; ++line) text += "Ligne " + std::to_string(line) + "\r\n";
  return text;
}

// Three pages of numbered lines in a file of a temporary tree.
struct PagesFile {
  TemporaryTree Tree;
  std::string Text = ThreePages();
  std::string Path = Tree.Write("pages.txt", Text);
};

std::string Described(const PtySession& shell) {
  const terminal_model::TerminalModel model = ScreenOf(shell);
  std::string rows = model.Failure.empty() ? "" : "model: " + model.Failure + "\n";
  for (int row = 1; row <= 25; ++row) rows += terminal_model::RowText(model, row) + "\n";
  return rows;
}

// The first page drawn and the terminal's answers read: the program waits
// for a key, and a stop now finds nothing of the start-up still due.
bool WaitsForAKeyOnPageOne(PtySession& shell) {
  return shell.WaitUntil([&] {
    return IsRaw(shell.Settings()) && RowShows(shell, 24, "< Page  1 >") && shell.UnreadInput() == 0 &&
           AsleepInPoll(shell.Job());
  });
}

// Stopped from outside by SIGSTOP, which the program cannot see, and the
// shell's line shown.
bool StoppedFromOutside(PtySession& shell) {
  kill(shell.Job(), SIGSTOP);
  return shell.NextStopSignal() == SIGSTOP && shell.WaitUntil([&] { return RowShows(shell, 1, kStoppedLine); });
}

// After the continue: raw again, and the whole page drawn again over the
// shell's line; then a key turns the page, and Esc ends the run.
void ExpectRedrawnRawAndEndsOnKeys(PtySession& shell) {
  EXPECT_TRUE(shell.WaitUntil([&] {
    return IsRaw(shell.Settings()) && RowShows(shell, 1, "EXTRAIT.BAT - Voir ") && RowShows(shell, 24, "< Page  1 >");
  })) << Described(shell);
  EXPECT_TRUE(IsRaw(shell.Settings())) << "the shell's settings were kept";
  shell.Type(" ");
  EXPECT_TRUE(shell.WaitUntil([&] { return RowShows(shell, 24, "< Page  2 >"); })) << Described(shell);
  shell.Type(kEscKey);
  EXPECT_EQ(shell.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(shell.Settings(), shell.Original()));
}

// SIGSTOP cannot be caught: only the continue tells the program that the
// shell had the terminal meanwhile. It hides the cursor and turns the line
// wrap off again too, whatever the shell did with them.
TEST(StopAndContinueTest, SigstopThenFgSetsRawModeAgainAndRedraws) {
  const PagesFile file;
  PtySession shell = ShellJob(PARCOURT_BINARY, {file.Path});
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(WaitsForAKeyOnPageOne(shell)) << Described(shell);

  ASSERT_TRUE(StoppedFromOutside(shell)) << Described(shell);
  EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original())));

  const std::size_t stopped = shell.Shown().size();
  shell.Foreground();
  ExpectRedrawnRawAndEndsOnKeys(shell);
  EXPECT_NE(
      shell.Shown().find(std::string(escape_codes::kHideCursor) + std::string(escape_codes::kAutowrapOff), stopped),
      std::string::npos)
      << ::testing::PrintToString(shell.Shown().substr(stopped));
  EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
}

// A script that runs the program, stopped as a job: the script stops at
// once and the shell takes the terminal back before the program acts on its
// own SIGTSTP. Giving the terminal back from the background must not stop it
// on SIGTTOU (after fg it would finish and stop itself again, for good), and
// the stop it then asks for ends with the shell's fg.
TEST(StopAndContinueTest, TheProgramsStopAfterItsScriptStoppedEndsWithFg) {
  const PagesFile file;
  PtySession shell = ShellJob("/bin/sh", {"-c", "\"$0\" \"$1\"; echo fin", PARCOURT_BINARY, file.Path});
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitUntil([&] { return IsRaw(shell.Settings()) && RowShows(shell, 24, "< Page  1 >"); }))
      << Described(shell);
  pid_t viewer = 0;
  ASSERT_TRUE(PollUntil(
      [&] {
        for (pid_t member : GroupMembers(shell.Job()))
          if (member != shell.Job()) viewer = member;
        return viewer != 0;
      },
      kDeadline));

  kill(shell.Job(), SIGTSTP);
  ASSERT_EQ(shell.NextStopSignal(), SIGTSTP) << "the script stops first";
  ASSERT_TRUE(shell.WaitUntil([&] { return RowShows(shell, 1, kStoppedLine); })) << Described(shell);

  // The shell waits for its child, the script; the program's own stop
  // shows only in its process state.
  kill(viewer, SIGTSTP);
  ASSERT_TRUE(shell.WaitUntil([&] { return ProcessState(viewer) == 'T'; }));
  EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original()))) << "the shell's settings were changed";

  shell.Foreground();
  ExpectRedrawnRawAndEndsOnKeys(shell);
  EXPECT_NE(shell.Shown().find("fin"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
}

// Killed while stopped, as kill does it to a stopped job (SIGTERM, then
// SIGCONT), with the shell's settings on, which stop a process that writes
// to the terminal from the background: the program still ends at once, its
// restore codes written (the cursor shown again) and the shell's settings
// left as they are.
TEST(StopAndContinueTest, KilledWhileStoppedEndsThoughItWritesFromTheBackground) {
  const PagesFile file;
  PtySession shell = ShellJob(PARCOURT_BINARY, {file.Path});
  ASSERT_TRUE(shell.Started());
  ASSERT_EQ(shell.Original().c_lflag & TOSTOP, 0u);
  ASSERT_TRUE(WaitsForAKeyOnPageOne(shell)) << Described(shell);

  ASSERT_TRUE(StoppedFromOutside(shell)) << Described(shell);
  const std::size_t stopped = shell.Shown().size();
  shell.Signal(SIGTERM);
  shell.Signal(SIGCONT);
  EXPECT_EQ(shell.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original())));
  EXPECT_NE(shell.Shown().find(escape_codes::kShowCursor, stopped), std::string::npos)
      << ::testing::PrintToString(shell.Shown().substr(stopped));
  EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
}

// A fault signal while stopped by Ctrl+Z, the terminal given back and the
// shell's settings on it (kill -SEGV, then SIGCONT): the program dies of the
// signal, and the terminal it had given back stays as the shell set it.
TEST(StopAndContinueTest, AFaultWhileStoppedLeavesTheShellsSettings) {
  const PagesFile file;
  PtySession shell = ShellJob(PARCOURT_BINARY, {file.Path});
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(WaitsForAKeyOnPageOne(shell)) << Described(shell);

  shell.Signal(SIGTSTP);
  ASSERT_EQ(shell.NextStopSignal(), SIGTSTP);
  ASSERT_TRUE(shell.WaitUntil([&] { return RowShows(shell, 1, kStoppedLine); })) << Described(shell);
  ASSERT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original())));
  shell.Signal(SIGSEGV);
  shell.Signal(SIGCONT);
  EXPECT_EQ(shell.ExitStatus(), 128 + SIGSEGV);
  EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original())));
  EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
}

// The window made smaller while the program was stopped: after fg the page
// is drawn again at the new size, nothing past its last row or column.
TEST(StopAndContinueTest, ATerminalResizedWhileStoppedIsDrawnAgainAtItsNewSize) {
  const PagesFile file;
  PtySession shell = ShellJob(PARCOURT_BINARY, {file.Path});
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(WaitsForAKeyOnPageOne(shell)) << Described(shell);

  ASSERT_TRUE(StoppedFromOutside(shell)) << Described(shell);
  shell.Resize(20, 60);
  const std::size_t stopped = shell.Shown().size();
  shell.Foreground();
  // What the program draws from then on, on a terminal of the new size.
  const auto redrawn = [&] {
    terminal_model::TerminalModel small(20, 60);
    small.WholeRun = true;
    small.Feed(std::string_view(shell.Shown()).substr(stopped));
    return small;
  };
  EXPECT_TRUE(shell.WaitUntil([&] {
    const terminal_model::TerminalModel small = redrawn();
    return IsRaw(shell.Settings()) && !small.Failed() &&
           terminal_model::RowText(small, 1).find("EXTRAIT.BAT - Voir") != std::string::npos;
  })) << redrawn().Failure;
  shell.Type(kEscKey);
  EXPECT_EQ(shell.ExitStatus(), 0);
  EXPECT_EQ(redrawn().Failure, "");
  EXPECT_TRUE(SameSettings(shell.Settings(), shell.Original()));
}

// Killed in the background, as kill does it (SIGTERM, then SIGCONT), under
// the shell's settings, which stop a process that writes to the terminal
// from the background: stopped by its try to take the terminal, the program
// ends with that continue, without stopping again on its way out, and
// leaves the shell's settings as they are.
TEST(StopAndContinueTest, KilledInTheBackgroundEndsThoughItWritesFromThere) {
  for (const bool startInBackground : {false, true}) {
    SCOPED_TRACE(startInBackground ? "started in the background" : "stopped, then bg");
    const PagesFile file;
    PtyOptions options = ShellOptions();
    options.InBackground = startInBackground;
    PtySession shell = ShellJob(PARCOURT_BINARY, {file.Path}, options);
    ASSERT_TRUE(shell.Started());
    if (!startInBackground) {
      ASSERT_TRUE(WaitsForAKeyOnPageOne(shell)) << Described(shell);
      shell.Signal(SIGTSTP);
      ASSERT_EQ(shell.NextStopSignal(), SIGTSTP);
      shell.Background();
    }
    ASSERT_EQ(shell.NextStopSignal(), SIGTTOU);
    shell.Signal(SIGTERM);
    shell.Signal(SIGCONT);
    EXPECT_EQ(shell.ExitStatus(), 0);
    EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original())));
    EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
  }
}

// Killed while stopped, a key typed at the shell meanwhile: under a shell
// that reads its line itself (as a line editor does, the key readable at
// once), the program ends with that continue without reading the key from
// the background, which would stop it again for good. The key stays the
// shell's. So too on a terminal that never answered the start-up queries:
// the end's read of the answer still due fails from the background instead
// of stopping the program.
TEST(StopAndContinueTest, KilledWhileStoppedLeavesAKeyTypedMeanwhileToTheShell) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "the terminal answered" : "the terminal never answered");
    const PagesFile file;
    PtyOptions options = ShellOptions();
    options.ShellSettings = [](termios settings) {
      settings = ShellsOwn(settings);
      settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      return settings;
    };
    options.AnswerQueries = answered;
    PtySession shell = ShellJob(PARCOURT_BINARY, {file.Path}, options);
    ASSERT_TRUE(shell.Started());
    ASSERT_TRUE(WaitsForAKeyOnPageOne(shell)) << Described(shell);

    ASSERT_TRUE(StoppedFromOutside(shell)) << Described(shell);
    shell.Type("x");
    ASSERT_TRUE(shell.WaitUntil([&] { return shell.UnreadInput() >= 1; }));
    shell.Signal(SIGTERM);
    shell.Signal(SIGCONT);
    EXPECT_EQ(shell.ExitStatus(), 0) << "stopped again by signal " << shell.NextStopSignal();
    EXPECT_GE(shell.UnreadInput(), 1);
    EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
  }
}

// Stopped and continued twice (Ctrl+Z, fg, and again): each stop gives the
// terminal back, not only the first.
TEST(StopAndContinueTest, EveryStopGivesTheTerminalBack) {
  const PagesFile file;
  PtySession session(PARCOURT_BINARY, {file.Path});
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Settings()) && RowShows(session, 24, "< Page  1 >"); }))
      << Described(session);
  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    session.Signal(SIGTSTP);
    ASSERT_EQ(session.NextStopSignal(), SIGTSTP);
    EXPECT_TRUE(SameSettings(session.Settings(), session.Original()));
    session.Signal(SIGCONT);
    ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(session.Job()) == 'S' && IsRaw(session.Settings()); }));
  }
  ExpectRedrawnRawAndEndsOnKeys(session);
  EXPECT_EQ(ReadWholeFile(file.Path), file.Text);
}

}  // namespace
