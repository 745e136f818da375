/*
 * Runs a program inside a real xterm on a private X display, so that a test can type keys and read
 * how the run ended. The constructor starts Xvfb, and Start writes a shell script for xterm to run
 * and gives its window the focus. The script reports back through small files in the temporary
 * directory (pid, terminal settings, exit status), which the query methods read afresh on each
 * call. Start must succeed before keys are typed. To wait for a key to be handled, take ReadCount
 * first, then call TypeKey, then pass that count to WaitUntilIdle.
 */
#include "tests/e2e/xterm_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/io.h"
#include "tests/support/poll.h"
#include "tests/support/proc.h"
#include "tests/support/temporary.h"

namespace {

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Closes the quotes around each single quote, so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Returns the child's pid, or -1 when fork fails. Standard output goes to outFd if given, else to
// /dev/null like standard error.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int outFd = -1, int keepFd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // Drops inherited pipe ends, which would otherwise delay end of file for their readers. keepFd
  // stays open under its own number, because Xvfb is told that number on its command line.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void Stop(pid_t& pid) {
  // The guard matters: kill with pid -1 would signal every process the user may signal.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string XtermSession::MissingTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xterm", "xdotool"})
    if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  return missing;
}

XtermSession::XtermSession() {
  dir_ = MakeTemporaryDirectory("parcourt-xterm-");
  // Xvfb picks a free display itself and writes its number on the pipe.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                "", -1, pipeFds[1]);
  // With our write end closed, the read loop below ends even if Xvfb dies without writing a
  // number.
  close(pipeFds[1]);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  // "99" becomes ":99". Without a number display_ stays empty, and Start returns false.
  if (!number.empty()) display_ = ":" + number;
}

XtermSession::~XtermSession() {
  Stop(xterm_);
  Stop(xvfb_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string XtermSession::InWorkDir(const std::string& name) const { return dir_ + "/" + name; }

bool XtermSession::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& xtermOptions) {
  if (display_.empty()) return false;
  std::string command = ShellQuoted(program);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  // The program's pid is the inner shell's, which execs it; the terminal
  // stays open after it ends so that its settings can still be read.
  std::ofstream(InWorkDir("run.sh")) << "cd " << ShellQuoted(dir_) << "\n"
                                     << "stty -g > stty.before\n"
                                     << "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " << command << "\n"
                                     << "echo $? > status.part\n"
                                     << "stty -g > stty.after\n"
                                     << "mv status.part status\n"
                                     << "exec sleep 600\n";
  std::vector<std::string> argv = {"xterm", "-geometry", "80x25"};
  argv.insert(argv.end(), xtermOptions.begin(), xtermOptions.end());
  // -e comes last because xterm takes all that follows it as the command to run.
  argv.insert(argv.end(), {"-e", "/bin/sh", InWorkDir("run.sh")});
  xterm_ = Spawn(argv, display_);
  // Once the program has started, xterm has put its window up: the search
  // finds it at its first look instead of looking again half a second later.
  if (!PollUntil([&] { return ProgramPid() > 0; }, 20s)) return false;
  // --sync waits until a window matches, so timeout bounds the wait to 20 seconds.
  window_ = Trimmed(
      xdotool({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(xterm_)}));
  // xdotool prints one window id per line; the first is kept.
  window_ = window_.substr(0, window_.find('\n'));
  if (window_.empty()) return false;
  // No window manager: give the window the keyboard focus ourselves.
  xdotool({"xdotool", "windowfocus", "--sync", window_});
  return true;
}

void XtermSession::TypeKey(const std::string& keysym) { xdotool({"xdotool", "key", keysym}); }

std::string XtermSession::xdotool(const std::vector<std::string>& args) const {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  pid_t pid = Spawn(args, display_, pipeFds[1]);
  // Must precede the read: while we hold a write end, the pipe never reaches its end.
  close(pipeFds[1]);
  const std::string out = ReadAllFrom(pipeFds[0]);
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

pid_t XtermSession::ProgramPid() const { return std::atoi(ReadWorkFile("pid").c_str()); }

std::string XtermSession::ReadWorkFile(const std::string& name) const { return ReadWholeFile(InWorkDir(name)); }

long long XtermSession::ReadCount() const { return Running() ? ReadCallsOf(ProgramPid()) : -1; }

// The pid test comes first because kill with pid 0 addresses our own process group and would
// succeed. Signal 0 only probes for existence.
bool XtermSession::Running() const { return ProgramPid() > 0 && ExitStatus() < 0 && kill(ProgramPid(), 0) == 0; }

bool XtermSession::WaitUntilIdle(long long readBefore, std::chrono::milliseconds limit) {
  const std::string proc = "/proc/" + std::to_string(ProgramPid());
  auto idle = [&] {
    // A program that has not yet woken for the key still looks asleep. With readBefore at 12, a
    // count of 12 is refused and 13 passes.
    if (!Running() || ReadCount() <= readBefore) return false;
    if (!AsleepInPoll(ProgramPid())) return false;
    int tty = open((proc + "/fd/0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (tty < 0) return false;
    // Stays -1 if the ioctl fails, which counts as not idle.
    int queued = -1;
    ioctl(tty, FIONREAD, &queued);
    close(tty);
    return queued == 0;
  };
  // A program that ends stops the polling early, and the final Running() turns that into false.
  return PollUntil([&] { return idle() || !Running(); }, limit) && Running();
}

bool XtermSession::WaitForExit(std::chrono::milliseconds limit) {
  return PollUntil([&] { return ExitStatus() >= 0; }, limit);
}

// The script renames status.part to status after writing stty.after, so once this is 0 or more the
// final settings can be read too.
int XtermSession::ExitStatus() const {
  std::string status = ReadWorkFile("status");
  return status.empty() ? -1 : std::atoi(status.c_str());
}

std::string XtermSession::SttyBefore() const { return Trimmed(ReadWorkFile("stty.before")); }
std::string XtermSession::SttyAfter() const { return Trimmed(ReadWorkFile("stty.after")); }
