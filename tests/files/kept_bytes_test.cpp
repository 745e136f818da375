#include "console/files/kept_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The bytes kept at positions from..to, "." for each one no longer kept.
std::string KeptText(const KeptBytes& kept, std::int64_t from, std::int64_t to) {
  std::string text;
  for (std::int64_t position = from; position <= to; ++position)
    text += kept.Holds(position) ? static_cast<char>(kept.At(position)) : '.';
  return text;
}

void KeepText(KeptBytes& kept, std::string_view text) {
  for (const char c : text) kept.Keep(static_cast<std::uint8_t>(c));
}

TEST(KeptBytes, HoldsEveryByteDeliveredUpToItsCapacity) {
  KeptBytes kept(8);
  EXPECT_EQ(kept.LastPosition(), 0);
  EXPECT_FALSE(kept.Holds(1));
  KeepText(kept, "abc");
  EXPECT_EQ(KeptText(kept, 0, 4), ".abc.");
  KeepText(kept, "defgh");
  EXPECT_EQ(kept.LastPosition(), 8);
  EXPECT_EQ(KeptText(kept, 0, 9), ".abcdefgh.");
}

// Past the capacity the oldest bytes go, one for each new byte, and the
// newest capacity's worth stay exact across the wrap.
TEST(KeptBytes, BeyondItsCapacityTheOldestBytesGo) {
  struct Case {
    const char* name;
    std::string delivered;
    std::string kept;  // positions 1 to 20
  };
  const Case cases[] = {
      {"one byte over", "abcdefghi", ".bcdefghi..........."},
      {"wrapped once", "abcdefghijklmnop", "........ijklmnop...."},
      {"wrapped past once", "abcdefghijklmnopqrst", "............mnopqrst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptBytes kept(8);
    KeepText(kept, c.delivered);
    EXPECT_EQ(kept.LastPosition(), static_cast<std::int64_t>(c.delivered.size()));
    EXPECT_EQ(KeptText(kept, 1, 20), c.kept);
  }
}

TEST(KeptBytes, ACapacityOfOneKeepsTheLastByte) {
  KeptBytes kept(1);
  KeepText(kept, "xyz");
  EXPECT_EQ(KeptText(kept, 1, 4), "..z.");
}

// A capacity of several blocks, the last one partly used, wrapped twice.
TEST(KeptBytes, ALargeCapacityStaysExactAcrossItsWraps) {
  constexpr std::int64_t kCapacity = 200003;
  constexpr std::int64_t kDelivered = 2 * kCapacity + 1234;
  const auto byteAt = [](std::int64_t position) { return static_cast<std::uint8_t>(position * 7 % 251); };
  KeptBytes kept(kCapacity);
  for (std::int64_t position = 1; position <= kDelivered; ++position) kept.Keep(byteAt(position));
  EXPECT_FALSE(kept.Holds(kDelivered - kCapacity));
  std::int64_t wrong = 0;
  for (std::int64_t position = kDelivered - kCapacity + 1; position <= kDelivered; ++position)
    if (!kept.Holds(position) || kept.At(position) != byteAt(position)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
