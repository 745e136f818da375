// The viewer in a real xterm as the distribution ships it: the terminal's own
// answers to the start-up queries (the stock xterm's device attributes answer
// is 35 bytes long) must never count as keys.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/xterm_session.h"

namespace {

struct XtermRun {
  const char* name;
  std::vector<std::string> xtermOptions;
  const char* keysym;  // the key typed each time
  int keysToEnd;       // keys the run takes, no fewer
};

// A 30-line file: page 1, a key, the rest and the end wait, a key, the
// banner, a key.
const XtermRun kRuns[] = {
    {"StockIdentity", {}, "space", 3},
    {"Vt220Identity", {"-ti", "vt220"}, "space", 3},
    {"EscOnFirstPage", {}, "Escape", 1},
};

void PrintTo(const XtermRun& run, std::ostream* out) { *out << run.name; }

class XtermEndToEnd : public testing::TestWithParam<XtermRun> {};

TEST_P(XtermEndToEnd, TakesExactlyTheTypedKeys) {
  const std::string missing = XtermSession::MissingTools();
  if (!missing.empty()) GTEST_SKIP() << "needs the Debian packages xvfb, xterm and xdotool; missing: " << missing;
  const XtermRun& run = GetParam();
  XtermSession xterm;
  {
    std::ofstream file(xterm.InWorkDir("lignes.txt"), std::ios::binary);
    for (int line = 1; line <= 30; ++line) file << "Ligne " << line << "\r\n";
  }
  ASSERT_TRUE(xterm.Start(PARCOURT_BINARY, {"lignes.txt"}, run.xtermOptions));
  ASSERT_TRUE(xterm.WaitUntilIdle()) << "the program ended before any key was typed";
  for (int key = 1; key < run.keysToEnd; ++key) {
    const long long readBefore = xterm.ReadCount();
    xterm.TypeKey(run.keysym);
    ASSERT_TRUE(xterm.WaitUntilIdle(readBefore)) << "ended after " << key << " of " << run.keysToEnd << " keys";
  }
  xterm.TypeKey(run.keysym);
  ASSERT_TRUE(xterm.WaitForExit()) << "still running after " << run.keysToEnd << " keys";
  EXPECT_EQ(xterm.ExitStatus(), 0);
  EXPECT_EQ(xterm.SttyAfter(), xterm.SttyBefore());
  EXPECT_FALSE(xterm.SttyBefore().empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, XtermEndToEnd, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<XtermRun>& caseInfo) {
                           return std::string(caseInfo.param.name);
                         });

}  // namespace
