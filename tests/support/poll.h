#pragma once
// Waiting for a condition in the tests: polled, never a fixed sleep.

#include <chrono>
#include <functional>
#include <thread>

// Checks condition every interval until it holds (true) or limit has
// passed (false).
inline bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                      std::chrono::microseconds interval = std::chrono::milliseconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(interval);
  }
}
