// foreground_job FOLDER PROGRAM [ARGS...]: runs PROGRAM as an interactive
// shell runs a job, for the tmux panes of the end-to-end tests. It puts
// itself in a process group of its own that owns the terminal, and starts
// the program there with default signal dispositions (a background job of
// a script ignores SIGINT and SIGQUIT), its process id in FOLDER/program_pid.
// It stays as the job's parent, like a shell: it ignores the signals sent to
// the whole group, and once the program has ended it records `stty -g` in
// FOLDER/stty_after and then the exit status (128 + n for a death by signal
// n) in FOLDER/status, which appears whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// `stty -g` of the terminal on standard input, into path.
void RecordSettings(const std::string& path) {
  const pid_t stty = fork();
  if (stty == 0) {
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) _exit(127);
    dup2(out, 1);
    dup2(null, 2);
    execlp("stty", "stty", "-g", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (stty > 0) WaitFor(stty);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1];
  setpgid(0, 0);
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(0, getpgrp());
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    for (int s : {SIGTTOU, SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGHUP, SIGTERM, SIGTSTP}) signal(s, SIG_DFL);
    WriteFile(folder + "/program_pid", std::to_string(getpid()));
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(s, SIG_IGN);
  const int status = WaitFor(child);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  RecordSettings(folder + "/stty_after");
  WriteFile(folder + "/status.new", std::to_string(code));
  std::rename((folder + "/status.new").c_str(), (folder + "/status").c_str());
  return 0;
}
