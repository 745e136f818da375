#pragma once
// Helpers of the file tests: a temporary directory tree, the number of the
// ServiceError a call raises, and running a check as an unprivileged user.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/base/service_error.h"
#include "tests/support/io.h"
#include "tests/support/temporary.h"

// The number of the ServiceError that call raises; 0 when it raises none.
template <typename Call>
int ErrorNumberOf(Call&& call) {
  try {
    call();
  } catch (const ServiceError& error) {
    return error.Number;
  }
  return 0;
}

// A directory under the temporary directory, removed with all it holds.
struct TemporaryTree {
  std::string Root;

  TemporaryTree() {
    Root = MakeTemporaryDirectory("parcourt-file-");
    // Readable by the unprivileged user of the refusal checks.
    chmod(Root.c_str(), 0755);
  }
  ~TemporaryTree() {
    std::error_code ignored;
    std::filesystem::permissions(Root, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(Root, ignored);
  }
  TemporaryTree(const TemporaryTree&) = delete;
  TemporaryTree& operator=(const TemporaryTree&) = delete;

  std::string Path(std::string_view relative) const { return Root + "/" + std::string(relative); }

  std::string Write(std::string_view relative, std::string_view contents, mode_t mode = 0644) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
    close(fd);
    chmod(path.c_str(), mode);
    return path;
  }

  std::string MakeDirectory(std::string_view relative, mode_t mode = 0755) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    chmod(path.c_str(), mode);
    return path;
  }
};

// Runs body in a forked child and returns the text it reports, or "child
// did not finish" when it did not exit on its own.
inline std::string TextFromChild(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    WriteAll(report[1], body());
    _exit(0);
  }
  close(report[1]);
  const std::string text = ReadAllFrom(report[0]);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "child did not finish";
  return text;
}

// Runs check in a child process as user and group 65534 (when running as
// root, which bypasses permissions) and returns the text it reports.
inline std::string RunAsUnprivilegedUser(const std::function<std::string()>& check) {
  return TextFromChild([&check]() -> std::string {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      return "cannot drop privileges";
    return check();
  });
}

// Keeps the current directory for one test and gives it back after.
struct CurrentDirectoryKept {
  std::filesystem::path Saved = std::filesystem::current_path();
  ~CurrentDirectoryKept() {
    std::error_code ignored;
    std::filesystem::current_path(Saved, ignored);
  }
};
