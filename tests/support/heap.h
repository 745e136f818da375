#pragma once
// The heap as glibc counts it, for tests of how much memory a run keeps.

#include <malloc.h>

// The bytes the heap has handed out, as glibc counts them: in its arenas and
// mapped apart. A sanitizer's allocator keeps its own count, and then this
// stays still: see kHeapIsCounted.
inline long long HeapBytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<long long>(heap.uordblks + heap.hblkhd);
}

// Whether HeapBytesInUse sees the program's allocations: not under a
// sanitizer's allocator. A test that needs the count is skipped without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHeapIsCounted = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kHeapIsCounted = false;
#else
inline constexpr bool kHeapIsCounted = true;
#endif
#else
inline constexpr bool kHeapIsCounted = true;
#endif
