/*
 * A ring of lazily added blocks: Keep and At locate a byte through the same IndexOf mapping, and
 * Holds tells which positions At may read.
 */
#include "console/files/kept_bytes.h"

#include <algorithm>

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} << 10;

}  // namespace

// A capacity of 0 becomes 1, since IndexOf and the block lookups divide by these sizes.
KeptBytes::KeptBytes(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), blockSize_(std::min(capacity_, kBlockSize)) {}

std::size_t KeptBytes::IndexOf(std::int64_t position) const {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(position - 1) % capacity_);
}

void KeptBytes::Keep(std::uint8_t byte) {
  const std::size_t index = IndexOf(delivered_ + 1);
  // True only while the ring first fills; delivered_ advances last, so a failed allocation changes
  // nothing.
  if (index / blockSize_ == blocks_.size()) {
    // The last block holds only what is left of the capacity.
    blocks_.emplace_back(std::min(blockSize_, capacity_ - index));
  }
  blocks_[index / blockSize_][index % blockSize_] = byte;
  ++delivered_;
}

// With capacity 4 and 6 bytes delivered, positions 3 to 6 are held.
bool KeptBytes::Holds(std::int64_t position) const {
  return position >= 1 && position <= delivered_ && static_cast<std::uint64_t>(delivered_ - position) < capacity_;
}

std::uint8_t KeptBytes::At(std::int64_t position) const {
  const std::size_t index = IndexOf(position);
  return blocks_[index / blockSize_][index % blockSize_];
}
