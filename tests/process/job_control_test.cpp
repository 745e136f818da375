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

#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"
#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_model.h"
#include "tests/support/terminal_settings.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr std::string_view kEscKey = "\x1b";
constexpr std::string_view kCsi = "\x1b[";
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

// One stop of a process of the job, as the shell saw it.
struct Stop {
  pid_t Pid = 0;
  int Signal = 0;
};

// Row `row` of the terminal as text; characters beyond ASCII show as '?'.
std::string RowText(const terminal_model::TerminalModel& model, int row) {
  std::string text;
  for (int column = 1; column <= model.Columns; ++column) {
    const char32_t glyph = model.At(row, column).Glyph;
    text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
  }
  return text;
}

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

class JobShell {
 public:
  explicit JobShell(const std::vector<std::string>& argv) {
    const Pty pty = OpenPty();
    master_ = pty.Master;
    slave_ = OpenSlave(pty, SizeOf(25, 80));
    if (slave_ < 0) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    original_ = SettingsOf(slave_);
    int go[2], jobPipe[2], commands[2], stops[2];
    if (pipe(go) != 0 || pipe(jobPipe) != 0 || pipe(commands) != 0 || pipe(stops) != 0) return;
    shell_ = fork();
    if (shell_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      close(master_);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        char byte;
        [[maybe_unused]] ssize_t got = read(go[0], &byte, 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        char* const environment[] = {const_cast<char*>("LC_ALL=C.UTF-8"), const_cast<char*>("TERM=xterm"),
                                     const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        execve(args[0], args.data(), environment);
        _exit(127);
      }
      setpgid(job, job);
      [[maybe_unused]] ssize_t told = write(jobPipe[1], &job, sizeof job);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, job);
      [[maybe_unused]] ssize_t sent = write(go[1], "g", 1);
      RunJobControl(job, commands[0], stops[1]);
    }
    close(go[0]);
    close(go[1]);
    close(jobPipe[1]);
    close(commands[0]);
    close(stops[1]);
    commandsFd_ = commands[1];
    stopsFd_ = stops[0];
    fcntl(stopsFd_, F_SETFL, O_NONBLOCK);
    if (read(jobPipe[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
    close(jobPipe[0]);
  }

  ~JobShell() {
    if (shell_ > 0 && !ended_) {
      if (job_ > 0) kill(-job_, SIGKILL);
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, commandsFd_, stopsFd_})
      if (fd >= 0) close(fd);
  }

  bool Started() const { return job_ > 0; }
  pid_t Job() const { return job_; }

  // fg: the terminal given to the job, the job continued.
  void Foreground() { [[maybe_unused]] ssize_t sent = write(commandsFd_, "f", 1); }

  // The job's next stop; a zero Stop when none came before the deadline.
  Stop NextStop() {
    Stop stop;
    WaitUntil([&] { return read(stopsFd_, &stop, sizeof stop) == sizeof stop; });
    return stop;
  }

  // Reads what the terminal shows until condition holds or the deadline passes.
  bool WaitUntil(const std::function<bool()>& condition) {
    return PollUntil([&] { return shown_ += ReadAllFrom(master_), condition(); }, kDeadline,
                     std::chrono::milliseconds(5));
  }

  // The screen as the terminal draws everything shown so far.
  terminal_model::TerminalModel Screen() const {
    terminal_model::TerminalModel model(25, 80);
    model.Feed(DrawingBytes(shown_));
    return model;
  }
  bool RowShows(int row, std::string_view text) const {
    const terminal_model::TerminalModel model = Screen();
    return !model.Failed() && RowText(model, row).find(text) != std::string::npos;
  }

  void Type(std::string_view bytes) { WriteAll(master_, bytes); }
  termios Settings() const { return SettingsOf(slave_); }
  const termios& Original() const { return original_; }
  const std::string& Shown() const { return shown_; }

  int ExitStatus() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(shell_, &status, WNOHANG) == shell_; });
    ended_ = ended;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // The shell's loop: on each stop of a process of the job, the terminal
  // taken back with the shell's own settings and its line on row 1, and the
  // stop told; on "f", the terminal given to the job and the job continued.
  // Exits with the status of the job's leader.
  [[noreturn]] static void RunJobControl(pid_t job, int commands, int stops) {
    termios own{};
    tcgetattr(0, &own);
    own = ShellsOwn(own);
    for (;;) {
      int status = 0;
      const pid_t changed = waitpid(-job, &status, WNOHANG | WUNTRACED);
      if (changed == job && WIFEXITED(status)) _exit(WEXITSTATUS(status));
      if (changed == job && WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
      if (changed > 0 && WIFSTOPPED(status)) {
        tcsetpgrp(0, getpgrp());
        tcsetattr(0, TCSANOW, &own);
        const std::string line = std::string(kCsi) + "1;1H" + std::string(kStoppedLine) + std::string(kCsi) + "K";
        [[maybe_unused]] ssize_t written = write(1, line.data(), line.size());
        const Stop stop{changed, WSTOPSIG(status)};
        [[maybe_unused]] ssize_t told = write(stops, &stop, sizeof stop);
      }
      pollfd command{commands, POLLIN, 0};
      char what = 0;
      if (poll(&command, 1, 10) != 1) continue;
      if (read(commands, &what, 1) != 1) {
        commands = -1;
        continue;
      }
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int commandsFd_ = -1;
  int stopsFd_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool ended_ = false;
  termios original_{};
  std::string shown_;
};

// Three pages of numbered lines.
std::string ThreePages() {
  std::string text;
  for (int line = 1; line <= 60; ++line) text += "Ligne " + std::to_string(line) + "\r\n";
  return text;
}

std::string Described(const JobShell& shell) {
  const terminal_model::TerminalModel model = shell.Screen();
  std::string rows = model.Failure.empty() ? "" : "model: " + model.Failure + "\n";
  for (int row = 1; row <= 25; ++row) rows += RowText(model, row) + "\n";
  return rows;
}

// After the continue: raw again, and the whole page drawn again over the
// shell's line; then a key turns the page, and Esc ends the run.
void ExpectRedrawnRawAndEndsOnKeys(JobShell& shell) {
  EXPECT_TRUE(shell.WaitUntil([&] {
    return IsRaw(shell.Settings()) && shell.RowShows(1, "EXTRAIT.BAT - Voir ") && shell.RowShows(24, "< Page  1 >");
  })) << Described(shell);
  EXPECT_TRUE(IsRaw(shell.Settings())) << "the shell's settings were kept";
  shell.Type(" ");
  EXPECT_TRUE(shell.WaitUntil([&] { return shell.RowShows(24, "< Page  2 >"); })) << Described(shell);
  shell.Type(kEscKey);
  EXPECT_EQ(shell.ExitStatus(), 0);
  EXPECT_TRUE(SameSettings(shell.Settings(), shell.Original()));
}

// SIGSTOP cannot be caught: only the continue tells the program that the
// shell had the terminal meanwhile.
TEST(StopAndContinueTest, SigstopThenFgSetsRawModeAgainAndRedraws) {
  TemporaryTree tree;
  const std::string text = ThreePages();
  const std::string path = tree.Write("pages.txt", text);
  JobShell shell({PARCOURT_BINARY, path});
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitUntil([&] { return IsRaw(shell.Settings()) && shell.RowShows(24, "< Page  1 >"); }))
      << Described(shell);

  kill(shell.Job(), SIGSTOP);
  const Stop stop = shell.NextStop();
  EXPECT_EQ(stop.Pid, shell.Job());
  EXPECT_EQ(stop.Signal, SIGSTOP);
  ASSERT_TRUE(shell.WaitUntil([&] { return shell.RowShows(1, kStoppedLine); })) << Described(shell);
  EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original())));

  shell.Foreground();
  ExpectRedrawnRawAndEndsOnKeys(shell);
  EXPECT_EQ(ReadWholeFile(path), text);
}

// A script that runs the program, stopped as a job: the script stops at
// once and the shell takes the terminal back before the program acts on its
// own SIGTSTP. Giving the terminal back from the background must not stop it
// on SIGTTOU (after fg it would finish and stop itself again, for good), and
// the stop it then asks for ends with the shell's fg.
TEST(StopAndContinueTest, TheProgramsStopAfterItsScriptStoppedEndsWithFg) {
  TemporaryTree tree;
  const std::string text = ThreePages();
  const std::string path = tree.Write("pages.txt", text);
  JobShell shell({"/bin/sh", "-c", "\"$0\" \"$1\"; echo fin", PARCOURT_BINARY, path});
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(shell.WaitUntil([&] { return IsRaw(shell.Settings()) && shell.RowShows(24, "< Page  1 >"); }))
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
  Stop stop = shell.NextStop();
  ASSERT_EQ(stop.Pid, shell.Job()) << "the script stops first";
  ASSERT_TRUE(shell.WaitUntil([&] { return shell.RowShows(1, kStoppedLine); })) << Described(shell);

  // The shell waits for its child, the script; the program's own stop
  // shows only in its process state.
  kill(viewer, SIGTSTP);
  ASSERT_TRUE(shell.WaitUntil([&] { return ProcessState(viewer) == 'T'; }));
  EXPECT_TRUE(SameSettings(shell.Settings(), ShellsOwn(shell.Original()))) << "the shell's settings were changed";

  shell.Foreground();
  ExpectRedrawnRawAndEndsOnKeys(shell);
  EXPECT_NE(shell.Shown().find("fin"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(path), text);
}

}  // namespace
