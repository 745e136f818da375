#pragma once
// Cases of one test that each spend their time waiting on processes of
// their own (a terminal that never answers, a held terminal's restore), run
// at once instead of one after another: each on a thread of its own, and
// the test goes on once every case has ended. A failed check fails the test
// as in a loop, with the SCOPED_TRACE of its case; an ASSERT ends only the
// case it is in. Only for cases whose waits are the program's own, not
// timings the test plays: those stay in a loop.

#include <thread>
#include <vector>

template <typename Cases, typename Body>
void RunSideBySide(const Cases& cases, const Body& body) {
  std::vector<std::thread> runs;
  for (const auto& c : cases) runs.emplace_back([&body, c] { body(c); });
  for (std::thread& run : runs) run.join();
}
