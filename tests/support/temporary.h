#pragma once
// Temporary files and folders of the tests, always under the temporary
// folder that TMPDIR names (the system's when it is not set), so that a
// suite can run inside a folder of its own and two suites never meet.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// The temporary folder: $TMPDIR, or the system's when it is not set.
inline std::string TemporaryFolder() { return std::filesystem::temp_directory_path().string(); }

// A new folder there whose name starts with prefix; aborts when none can
// be made.
inline std::string MakeTemporaryDirectory(std::string_view prefix) {
  std::string pattern = TemporaryFolder() + "/" + std::string(prefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A new empty file there whose name starts with prefix, closed; aborts
// when none can be made.
inline std::string MakeTemporaryFile(std::string_view prefix) {
  std::string pattern = TemporaryFolder() + "/" + std::string(prefix) + "XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  return pattern;
}

// Whether every folder above path lets other users through: the checks
// run as an unprivileged user reach nothing below a folder that does not.
inline bool OthersCanReach(const std::filesystem::path& path) {
  for (std::filesystem::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path()) break;
  }
  return true;
}
