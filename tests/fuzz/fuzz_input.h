#pragma once
// The fuzzer's bytes read as a stream of choices; past the end every
// choice is 0, so any input is a complete run.
#include <cstddef>
#include <cstdint>

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;

  std::uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  int Small(int limit) { return Next() % limit; }
  // Small signed values around the screen's range, sometimes far outside it.
  int Coordinate() {
    std::uint8_t b = Next();
    return b < 224 ? static_cast<int>(b % 30) - 2 : static_cast<int>(static_cast<std::int8_t>(Next())) * 300;
  }
};
