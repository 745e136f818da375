#pragma once
// Reading and writing whole runs of bytes on a descriptor.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Writes all of bytes, looping over short writes; stops at an error.
inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Everything read from fd until a read gives nothing more: the end of a
// pipe or file, or, on a non-blocking descriptor, all that is there now.
inline std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Reads from fd into text, as bytes arrive, until condition holds (true) or
// limit has passed (false).
inline bool ReadUntil(int fd, std::string& text, const std::function<bool()>& condition,
                      std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 20) > 0 && (wait.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return true;
}
