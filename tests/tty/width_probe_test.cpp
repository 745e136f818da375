// Which cursor position answers answer the width probe.
#include "console/tty/width_probe.h"

#include <gtest/gtest.h>

#include "tests/support/escape_codes.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSingleLine = "\xE2\x94\x80";  // U+2500 in UTF-8

// ProbeSent false leaves out the AppendWidthProbe call, so the listed reports reach a probe that
// never asked. Wide is the verdict expected once the whole list has been fed in.
struct ReportCase {
  const char* Label;
  bool ProbeSent;
  std::vector<std::pair<int, int>> Reports;  // row, column, in order
  bool Wide;
};

TEST(WidthProbeTest, OnlyTheFirstReportOfRowTwoAfterTheProbeAnswersIt) {
  const std::vector<ReportCase> cases = {
      {"column 3 is two cells", true, {{2, 3}}, true},
      {"column 2 is one cell", true, {{2, 2}}, false},
      {"no report", true, {}, false},
      {"another row answers nothing", true, {{5, 3}}, false},
      {"the first answer holds", true, {{2, 2}, {2, 3}}, false},
      {"another row, then the answer", true, {{7, 1}, {2, 3}}, true},
      {"no probe, no answer", false, {{2, 3}}, false},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.Label);
    WidthProbe probe{kSingleLine};
    std::string codes;
    if (c.ProbeSent) {
      AppendWidthProbe(probe, codes);
      EXPECT_EQ(codes,
                std::string(escape_codes::kProbeRowStart) + kSingleLine + std::string(escape_codes::kCursorQuery));
      // The codes of the first call are kept so that a second call on the same probe can be shown
      // to append nothing: the probe must remember that it has been sent.
      const std::string once = codes;
      AppendWidthProbe(probe, codes);
      EXPECT_EQ(codes, once) << "probed twice";
    }
    // Reports {7, 1}, {2, 3}: row 7 is passed over and leaves the probe open, then column 3
    // settles it as wide. With {2, 2}, {2, 3} the narrow answer comes first and the later one must
    // not overturn it.
    for (auto [row, column] : c.Reports) NoteCursorAnswer(probe, row, column);
    EXPECT_EQ(TerminalDrawsAmbiguousWide(probe), c.Wide);
  }
  WidthProbe none;
  std::string codes;
  AppendWidthProbe(none, codes);
  EXPECT_TRUE(codes.empty()) << "a table without an exact ambiguous glyph probes nothing";
}

}  // namespace
