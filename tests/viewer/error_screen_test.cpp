// The error screen, reached through the trap from the entry and the pager.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/base/service_error.h"
#include "console/files/binary_file.h"
#include "console/run/command_tail.h"
#include "console/run/error_trap.h"
#include "console/tty/console.h"
#include "tests/support/screen_texts.h"
#include "viewer/viewer.h"
#include "viewer_harness.h"

namespace viewer_test {
namespace {

// Rows and columns count from 1, so a text at column 5 gets four spaces before it. The resize to
// 25 comes first: it pads a short list such as the two title rows, which makes the index Row - 1
// valid. Each error line replaces its whole row, so nothing the caller had there stays in the
// expectation.
std::vector<std::string> ErrorTexts(std::vector<std::string> rows) {
  rows.resize(25);
  for (const ScreenTexts::PlacedText& line : ScreenTexts::kErrorLines)
    rows[static_cast<std::size_t>(line.Row - 1)] =
        std::string(static_cast<std::size_t>(line.Column - 1), ' ') + std::string(line.Text);
  return rows;
}

using ErrorScreenRun = ViewerRun;

TEST_F(ErrorScreenRun, NoCommandTailShowsTheTextsOnABlankScreen) {
  // The screen starts full of '#', so a cell that the error path failed to blank would show up in
  // the final text.
  for (Cell& cell : Screen().Cells) cell.Char = '#';
  RunTrapped(ProgramEntry, {"x", "y"});
  EXPECT_FALSE(RanOutOfKeys);
  // Two keys are scripted but one wait is expected: "x" ends the error screen and "y" stays
  // unread.
  ASSERT_EQ(Waits.size(), 1u);
  EXPECT_EQ(Final.Text, Rows(ErrorTexts({})));
  EXPECT_EQ(Final.Row, 15);
  EXPECT_EQ(Final.Column, 1);
}

TEST_F(ErrorScreenRun, FailureAfterThePrintAreaIsSetKeepsTheTitle) {
  WriteFile("README.TXT", std::string(2000, 'z'));
  int reads = 0;
  // This entry stands in for ProgramEntry, so it has to arm the trap itself before the file is
  // opened and the pager runs; the ServiceError thrown out of the first wait then leads to
  // ErrorScreen.
  RunTrapped(
      [] {
        TheViewer().FileName = "README.TXT";
        ClearScreen();
        ArmErrorTrap(ErrorScreen);
        OpenBinary(TheViewer().FileName, 1);
        Pager();
      },
      [&reads]() -> std::string {
        // The first page wait fails; the error screen's wait gets a key.
        if (++reads == 1) throw ServiceError(57);
        return "x";
      });
  EXPECT_EQ(reads, 2);
  std::vector<std::string> title = TitleRows("README.TXT");
  EXPECT_EQ(Final.Text, Rows(ErrorTexts(title)));
  EXPECT_EQ(Final.Row, 15);
  EXPECT_EQ(Final.Column, 1);
}

// The process's own memory file opens, but a read at offset 0 fails: the
// address 0 is never mapped.
TEST_F(ErrorScreenRun, ReadFailureWhileTheFileIsShownKeepsTheTitle) {
  const std::string name = "/PROC/SELF/MEM";
  {
    // The same read is tried here first, since the test means something only where it fails. The
    // descriptor is read and closed only if open succeeded.
    const int fd = open("/proc/self/mem", O_RDONLY);
    std::uint8_t byte = 0;
    const bool fails = fd >= 0 && pread(fd, &byte, 1, 0) < 0;
    if (fd >= 0) close(fd);
    if (!fails) GTEST_SKIP() << "/proc/self/mem does not open, or gives no read error at offset 0, here";
  }
  Show(name, {"x", "y"});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 1u) << "only the error screen waits";
  EXPECT_EQ(Waits[0].Text, Rows(ErrorTexts(TitleRows(name))));
  EXPECT_EQ(Final.Text, Rows(ErrorTexts(TitleRows(name))));
  EXPECT_EQ(Final.Row, 15);
  EXPECT_EQ(Final.Column, 1);
}

struct KeyWaitCase {
  std::string name;
  std::vector<std::string> keys;
  // Counts the waits, including those answered by an empty key. For "", "", Esc, "b" it is 3: the
  // two empty answers keep the screen waiting, Esc ends it and "b" is not asked for.
  std::size_t reads;
  friend void PrintTo(const KeyWaitCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorScreenKeys : public ViewerRun, public ::testing::WithParamInterface<KeyWaitCase> {};

// The Page Up key is built with an explicit length of 2 because its first byte is NUL; from a
// plain literal the string would be empty and count as no key.
INSTANTIATE_TEST_SUITE_P(ErrorScreenRun, ErrorScreenKeys,
                         ::testing::Values(KeyWaitCase{"OrdinaryKey", {"a", "b"}, 1},
                                           KeyWaitCase{"EscAfterKeysWithoutKeyString", {"", "", "\x1b", "b"}, 3},
                                           KeyWaitCase{"PageUp", {std::string("\0I", 2), "b"}, 1}),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_P(ErrorScreenKeys, EndsAfterTheFirstKey) {
  RunTrapped([] { ErrorScreen(); }, GetParam().keys);
  EXPECT_FALSE(RanOutOfKeys);
  EXPECT_EQ(Waits.size(), GetParam().reads);
  EXPECT_EQ(Final.Text, Rows(ErrorTexts({})));
}

}  // namespace
}  // namespace viewer_test
