#pragma once
// The rest of a wait as ppoll takes it: exact to the nanosecond, so that a
// deadline is not overshot by a rounded-up millisecond; zero once passed.

#include <time.h>

#include <chrono>

inline timespec TimeLeftUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() < 0) left = std::chrono::nanoseconds::zero();
  return timespec{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
}
