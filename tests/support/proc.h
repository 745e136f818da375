#pragma once
// Files and /proc as the tests read them.

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The whole content of a file, empty when it cannot be read (found, when
// given, tells which).
inline std::string ReadWholeFile(const std::string& path, bool* found = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (found != nullptr) *found = static_cast<bool>(in);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process state letter of /proc/PID/stat ('T' when stopped), or 0.
inline char ProcessState(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// Whether the process has a handler of its own for signal (SigCgt of
// /proc/PID/status).
inline bool CatchesSignal(pid_t pid, int signal) {
  std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

// A descriptor of this process that is open on path, -1 when none is.
inline int DescriptorOpenOn(const std::string& path) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0 || std::string(target, static_cast<std::size_t>(length)) != path) continue;
    found = std::stoi(entry->d_name);
    break;
  }
  closedir(fds);
  return found;
}

// Whether the process sleeps in poll(2) or ppoll(2): by its kernel wait
// channel, else by the system call it is in.
inline bool AsleepInPoll(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  if (ReadWholeFile(proc + "/wchan").find("poll") != std::string::npos) return true;
  const std::string call = ReadWholeFile(proc + "/syscall");
  const long number = call.empty() ? -1 : std::atol(call.c_str());
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// Whether the process sleeps in ppoll(2) with no time limit: it waits only
// for input, no deadline of its own runs.
inline bool AsleepInPollWithoutDeadline(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::istringstream call(ReadWholeFile("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  std::string fds, count, timeout;
  call >> number >> fds >> count >> timeout;
  return number == SYS_ppoll && timeout == "0x0";
}

// How many read system calls the process has made (syscr of /proc/PID/io),
// -1 when it cannot be read.
inline long ReadCallsOf(pid_t pid) {
  std::istringstream io(ReadWholeFile("/proc/" + std::to_string(pid) + "/io"));
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("syscr:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
