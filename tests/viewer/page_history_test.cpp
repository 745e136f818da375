// Stepping back through the page history.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "viewer/page_history.h"

namespace {

// Records of pages 1 to Count, Bytes each: made in the test, not in the
// case, which every start of the test program would copy.
struct EvenPages {
  std::int64_t Count = 0;
  int Bytes = 0;
};

struct StepBackCase {
  std::string name;
  std::vector<std::pair<std::int64_t, int>> records;  // page, byte count, in order
  EvenPages even;                                     // or these
  std::int64_t shown;                                 // the page on screen
  // Bytes read up to the end of the shown page. With pages recorded twice, the latest sizes make
  // it up: 208 + 300 + 5 = 513.
  std::int64_t readPosition;
  std::int64_t wantPage;
  std::int64_t wantPosition;
  friend void PrintTo(const StepBackCase& c, std::ostream* os) { *os << c.name; }
};

class StepBack : public ::testing::TestWithParam<StepBackCase> {};

INSTANTIATE_TEST_SUITE_P(
    PageHistory, StepBack,
    ::testing::Values(StepBackCase{"Page1GoesToTheStart", {{1, 209}}, {}, 1, 209, 0, 0},
                      StepBackCase{"Page2GoesToTheStart", {{1, 209}, {2, 210}}, {}, 2, 419, 0, 0},
                      StepBackCase{"Page3GoesToTheEndOfPage1", {{1, 209}, {2, 210}, {3, 1681}}, {}, 3, 2100, 1, 209},
                      StepBackCase{
                          "LatestShowingCounts", {{1, 209}, {2, 210}, {1, 208}, {2, 300}, {3, 5}}, {}, 3, 513, 1, 208},
                      StepBackCase{"PastTheFirstHundredPages", {}, {150, 21}, 150, 3150, 148, 3108},
                      StepBackCase{"PastSixteenBitPageNumbers", {}, {40000, 21}, 40000, 840000, 39998, 839958}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_P(StepBack, NextReadIsTheFirstByteOfThePreviousPage) {
  const StepBackCase& c = GetParam();
  PageHistory history = CreatePageHistory();
  for (const auto& [page, bytes] : c.records) RecordPage(history, page, bytes);
  for (std::int64_t page = 1; page <= c.even.Count; ++page) RecordPage(history, page, c.even.Bytes);
  std::int64_t page = c.shown;
  std::int64_t position = c.readPosition;
  ::StepBack(history, page, position);
  EXPECT_EQ(page, c.wantPage);
  EXPECT_EQ(position, c.wantPosition);
}

}  // namespace
