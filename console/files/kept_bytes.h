#pragma once
// The bytes that a source which cannot seek (a pipe, a FIFO, a terminal)
// has delivered, by their 1-based positions, so that a page shown again
// reads the same bytes as a stored file would give. At most a capacity's
// worth is kept: beyond it the oldest bytes go.

#include <cstddef>
#include <cstdint>
#include <vector>

// What binary file access keeps of each such source: 64 MiB.
inline constexpr std::size_t kKeptBytesCapacity = std::size_t{64} << 20;

class KeptBytes {
 public:
  // capacity: 1 or more bytes. Memory is taken a block at a time as bytes
  // come, never more than the capacity, and nothing is ever copied.
  explicit KeptBytes(std::size_t capacity);

  // The source's next byte, at position LastPosition() + 1. std::bad_alloc
  // when no memory can be had for it (nothing changes then).
  void Keep(std::uint8_t byte);
  // Position of the last byte the source delivered; 0 before the first.
  std::int64_t LastPosition() const { return delivered_; }
  // Whether the byte at position is still kept.
  bool Holds(std::int64_t position) const;
  // The byte at a position that Holds.
  std::uint8_t At(std::int64_t position) const;

 private:
  std::size_t IndexOf(std::int64_t position) const;

  std::size_t capacity_;
  std::size_t blockSize_;
  std::int64_t delivered_ = 0;
  // Position p lives at index (p - 1) mod capacity, in block index / block
  // size: the blocks are added up to the capacity, then each new byte takes
  // the place of the oldest.
  std::vector<std::vector<std::uint8_t>> blocks_;
};
