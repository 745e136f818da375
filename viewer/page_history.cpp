#include "viewer/page_history.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "console/base/failure_numbers.h"
#include "console/base/service_error.h"

namespace {

constexpr std::size_t kInitialEntries = 101;

float EntryOf(const PageHistory& history, std::int64_t page) {
  if (page < 0 || static_cast<std::uint64_t>(page) >= history.PageLengths.size()) return 0.0f;
  return history.PageLengths[static_cast<std::size_t>(page)];
}

}  // namespace

PageHistory CreatePageHistory() {
  try {
    return PageHistory{std::deque<float>(kInitialEntries, 0.0f)};
  } catch (const std::bad_alloc&) {
    throw ServiceError(Failure::kOutOfMemory);
  }
}

void RecordPage(PageHistory& history, std::int64_t pageNumber, int pageByteCount) {
  if (pageNumber < 1) return;
  const auto index = static_cast<std::uint64_t>(pageNumber);
  std::deque<float>& table = history.PageLengths;
  try {
    if (index >= table.size()) table.resize(static_cast<std::size_t>(index) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    throw ServiceError(Failure::kOutOfMemory);
  } catch (const std::length_error&) {
    throw ServiceError(Failure::kOutOfMemory);
  }
  table[static_cast<std::size_t>(index)] = static_cast<float>(pageByteCount);
}

void StepBack(const PageHistory& history, std::int64_t& pageNumber, std::int64_t& readPosition) {
  const std::int64_t shown = pageNumber;
  pageNumber = shown - 2;
  if (pageNumber > 0) {
    // The counts are whole numbers, so the rounding (to nearest, ties to
    // even) is exact; it only turns the float sum back into a count.
    const float bytes = EntryOf(history, shown - 1) + EntryOf(history, shown);
    readPosition -= static_cast<std::int64_t>(std::nearbyint(bytes));
  } else {
    pageNumber = 0;
    readPosition = 0;
  }
}
