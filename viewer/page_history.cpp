/*
 * Records how many bytes each page took and uses the counts to move the read position back.
 * StepBack relies on RecordPage having run for the page on screen and the one before it.
 */
#include "viewer/page_history.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "console/base/failure_numbers.h"
#include "console/base/service_error.h"

namespace {

constexpr std::size_t kInitialEntries = 101;

}  // namespace

PageHistory CreatePageHistory() {
  try {
    return PageHistory{std::deque<float>(kInitialEntries, 0.0f)};
  } catch (const std::bad_alloc&) {
    throw ServiceError(Failure::kOutOfMemory);
  }
}

void RecordPage(PageHistory& history, std::int64_t pageNumber, int pageByteCount) {
  const auto index = static_cast<std::uint64_t>(pageNumber);
  std::deque<float>& table = history.PageLengths;
  try {
    // The page number is itself the index: 101 entries reach page 100, and page 101 grows the
    // table to 102.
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
  // Two less, because ending the page shown next adds one. With counts 500, 400 and 300, page 3 at
  // position 1200 goes to number 1 and position 500, so byte 501 starts page 2.
  pageNumber = shown - 2;
  if (pageNumber > 0) {
    // The counts are whole numbers, so the rounding (to nearest, ties to
    // even) is exact; it only turns the float sum back into a count.
    const std::deque<float>& table = history.PageLengths;
    const float bytes = table[static_cast<std::size_t>(shown - 1)] + table[static_cast<std::size_t>(shown)];
    readPosition -= static_cast<std::int64_t>(std::nearbyint(bytes));
  } else {
    pageNumber = 0;
    readPosition = 0;
  }
}
