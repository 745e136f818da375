#include "console/files/kept_bytes.h"

#include <algorithm>

namespace {

constexpr std::size_t kFirstBlock = 4096;

}  // namespace

KeptBytes::KeptBytes(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::size_t KeptBytes::IndexOf(std::int64_t position) const {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(position - 1) % capacity_);
}

void KeptBytes::Keep(std::uint8_t byte) {
  if (ring_.size() < capacity_) {
    // Grown by hand, never past the capacity (a vector left to itself
    // could double beyond it).
    if (ring_.size() == ring_.capacity())
      ring_.reserve(std::min(capacity_, std::max(kFirstBlock, 2 * ring_.capacity())));
    ring_.push_back(byte);
  } else {
    ring_[IndexOf(delivered_ + 1)] = byte;
  }
  ++delivered_;
}

bool KeptBytes::Holds(std::int64_t position) const {
  return position >= 1 && position <= delivered_ &&
         delivered_ - position < static_cast<std::int64_t>(ring_.size());
}

std::uint8_t KeptBytes::At(std::int64_t position) const { return ring_[IndexOf(position)]; }
