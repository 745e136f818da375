#pragma once
// What a probe does once its screen is up: it writes its process id on
// descriptor 3 when that is open, so that a test knows it may begin.

#include <unistd.h>

#include <cstdio>

inline void AnnounceReady() {
  char pid[32];
  const int length = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(getpid()));
  if (write(3, pid, static_cast<size_t>(length)) > 0) close(3);
}
