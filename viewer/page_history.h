#pragma once
// The byte counts of the pages shown, so that Page Up can find where the
// previous page began. The table grows with the page numbers, so stepping
// back works the same at any page.

#include <cstdint>
#include <deque>

struct PageHistory {
  // Entry k: the byte count of the latest showing of page k (entry 0 unused).
  // Single-precision floats, the width the program's conventions give this
  // table: a count is exact below 2^24 bytes, far above the bytes of a page.
  // A deque grows in blocks, without copying what it holds: a file of many
  // millions of pages never needs the table twice over.
  std::deque<float> PageLengths;
};

// A table of 101 zero entries. Error 7 when no memory can be had.
PageHistory CreatePageHistory();

// Page pageNumber (1 or more) used pageByteCount bytes. Error 7 when the
// table cannot grow.
void RecordPage(PageHistory& history, std::int64_t pageNumber, int pageByteCount);

// Page Up while page pageNumber is on screen, its count recorded and
// readPosition at its last byte: afterwards the next read is the first byte
// of page pageNumber - 1, or the file's first byte from page 1 or 2.
void StepBack(const PageHistory& history, std::int64_t& pageNumber, std::int64_t& readPosition);
