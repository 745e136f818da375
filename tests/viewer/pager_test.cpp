// The pager against the screen model, scripted keys and real files.

#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "console/tty/console.h"
#include "console/tty/locale_character_set.h"
#include "tests/support/screen_texts.h"
#include "viewer_harness.h"

namespace viewer_test {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kCrLf = "\r\n";
const std::string kSpace = " ";

// Numbers 0 to 99 give eight bytes, ten with CR LF. The byte positions in the FIFO tests depend on
// this width, so another format would shift their page limits.
std::string LineText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "Ligne %02d", number);
  return text;
}

// Lines from..to, each ended by CR LF.
std::string CrLfLines(int from, int to) {
  std::string bytes;
  for (int number = from; number <= to; ++number) bytes += LineText(number) + std::string(kCrLf);
  return bytes;
}

std::string Repeated(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// How CR LF lines show: one column in, the LF being a space in column 1.
void AddIndented(std::vector<std::string>& rows, int from, int to) {
  for (int number = from; number <= to; ++number) rows.push_back(" " + LineText(number));
}

// The count must not be negative: the cast would turn -1 into a huge size.
void AddBlank(std::vector<std::string>& rows, int count) {
  rows.insert(rows.end(), static_cast<std::size_t>(count), "");
}

// The banner of the end: c = INT((72 - L) / 2), then four spaces.
std::string Banner(const std::string& name) {
  // For README.TXT, L is 10, so c is 31 and 30 spaces go before the banner. The sum is unsigned
  // and holds for names of up to 70 bytes: at 71 the quotient is 0 and taking 1 from it wraps
  // round. Tests with such long names build their rows by hand.
  return std::string((72 - name.size()) / 2 - 1, ' ') + ScreenTexts::Banner(name);
}

using ScreenTexts::Marker;

// EXPECT rather than ASSERT, so a wrong text does not hide a wrong cursor position. Row and column
// count from 1.
void ExpectShot(const Shot& shot, const std::vector<std::string>& rows, int row, int column) {
  EXPECT_EQ(shot.Text, Rows(rows));
  EXPECT_EQ(shot.Row, row);
  EXPECT_EQ(shot.Column, column);
}

using PagerRun = ViewerRun;

TEST_F(PagerRun, TypicalRunOfThirtyCrLfLines) {
  const std::string name = "README.TXT";
  WriteFile("README.TXT", CrLfLines(1, 30));
  Show(name, {kSpace, kSpace, kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 3u);

  // Two title rows and 21 text rows fill rows 1 to 23, the marker takes row 24 and the cursor
  // waits on row 25.
  std::vector<std::string> page1 = TitleRows(name);
  AddIndented(page1, 1, 21);
  page1.push_back(Marker(1));
  SCOPED_TRACE("page 1 is full after the CR of line 21");
  ExpectShot(Waits[0], page1, 25, 1);

  std::vector<std::string> page2 = TitleRows(name);
  AddIndented(page2, 22, 30);
  {
    SCOPED_TRACE("the rest, then the LF and the read past the end as spaces");
    ExpectShot(Waits[1], page2, 12, 3);
  }
  // The banner comes two rows below the row of the end wait: from row 12 it goes to row 14, and
  // the cursor ends two rows below that, on row 16.
  AddBlank(page2, 2);
  page2.push_back(std::string(30, ' ') + ScreenTexts::Banner("README.TXT"));
  {
    SCOPED_TRACE("the banner at column 31");
    ExpectShot(Waits[2], page2, 16, 1);
    ExpectShot(Final, page2, 16, 1);
  }
}

// The set-up space and 79 letters make exactly 80 cells. The CR then ends the empty row 4, not row
// 3, so "next" stands on row 5 and the end wait is on row 6.
TEST_F(PagerRun, LineOf79CharactersFillsTheRowAfterTheIndent) {
  const std::string name = "LONG.TXT";
  WriteFile(name, std::string(79, 'A') + "\r\nnext\r\n");
  Show(name, {kSpace, kSpace});
  std::vector<std::string> rows = TitleRows(name);
  rows.push_back(" " + std::string(79, 'A'));
  rows.push_back("");  // the CR at the pending-wrap position makes an empty row
  rows.push_back(" next");
  ExpectShot(Waits[0], rows, 6, 3);
  AddBlank(rows, 2);
  rows.push_back(Banner(name));
  ExpectShot(Final, rows, 10, 1);
}

// page2Row and page2Column give the cursor at the second wait, after the space printed for the
// read past the end.
struct PageBreakCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> page1;  // rows 3 to 23
  std::vector<std::string> page2;
  int page2Row;
  int page2Column;
  friend void PrintTo(const PageBreakCase& c, std::ostream* os) { *os << c.name; }
};

class PageBreak : public ViewerRun, public ::testing::WithParamInterface<PageBreakCase> {};

std::vector<std::string> BlankThen(int blankRows, std::vector<std::string> rest) {
  std::vector<std::string> rows(static_cast<std::size_t>(blankRows), "");
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Twenty CRs take the cursor from row 3 to row 23, the last text row, so whatever follows them
// decides how the page ends.
const std::string kTwentyCrs(20, '\r');

// The cases differ in which byte fills the page. After 80 B on row 23 the page is full before the
// CR is read, so that CR opens page 2 and C lands on row 4. After "D" the CR itself ends the page,
// and E stands on row 3. 80 F on row 22 leave their CR to end an empty row 23. With 21 CRs nothing
// is left, and page 2 holds just the space of the read past the end, hence column 2.
INSTANTIATE_TEST_SUITE_P(
    PagerRun, PageBreak,
    ::testing::Values(PageBreakCase{"GlyphInColumn80OfRow23ThenCr",
                                    kTwentyCrs + std::string(80, 'B') + "\rC",
                                    BlankThen(20, {std::string(80, 'B')}),
                                    {"", "C"},
                                    4,
                                    3},
                      PageBreakCase{"CrOnRow23", kTwentyCrs + "D\rE", BlankThen(20, {"D"}), {"E"}, 3, 3},
                      PageBreakCase{"CrAtPendingWrapOfRow22",
                                    std::string(19, '\r') + std::string(80, 'F') + "\rG",
                                    BlankThen(19, {std::string(80, 'F'), ""}),
                                    {"G"},
                                    3,
                                    3},
                      PageBreakCase{"FileEndsWherePageFills", std::string(21, '\r'), BlankThen(21, {}), {}, 3, 2}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_P(PageBreak, MarkerOnRow24AndNextPageFromTheNextByte) {
  const PageBreakCase& c = GetParam();
  const std::string name = "BREAK.TXT";
  WriteFile(name, c.bytes);
  // data() turns the view into a C string that std::string accepts in the key list. That works for
  // a key without a NUL byte; Page Up holds one and is passed as a string.
  Show(name, {kSpace, kEsc.data()});
  ASSERT_EQ(Waits.size(), 2u);
  std::vector<std::string> page1 = TitleRows(name);
  page1.insert(page1.end(), c.page1.begin(), c.page1.end());
  // Pads cases with fewer text rows to 23, so that the marker pushed next always stands on row 24.
  page1.resize(23);
  page1.push_back(Marker(1));
  ExpectShot(Waits[0], page1, 25, 1);
  std::vector<std::string> page2 = TitleRows(name);
  page2.insert(page2.end(), c.page2.begin(), c.page2.end());
  ExpectShot(Waits[1], page2, c.page2Row, c.page2Column);
}

TEST_F(PagerRun, ControlBytesShowAsSpacesAndReadingGoesPastCtrlZ) {
  const std::string name = "CTRL.TXT";
  // The sv suffix keeps the length, so the NUL byte does not cut the data short. The literal is
  // split after \x1a and \x1b because the letters D and F that follow are hex digits and would be
  // read as part of the escape.
  WriteFile(name,
            "A\tB\fC\x1a"
            "D\0E\x1b"
            "F\nG\x7f\xe9\x01H\x1f"sv);
  Show(name, {kSpace, kSpace});
  std::vector<std::string> rows = TitleRows(name);
  rows.push_back(" A B C D E F G\x7f\xe9 H");
  // One set-up space, 18 bytes and the space of the read past the end fill 20 cells, so the cursor
  // is in column 21. The bytes 0x7F and 0xE9 are shown as they are, not as spaces.
  ExpectShot(Waits[0], rows, 3, 21);
}

TEST_F(PagerRun, EmptyFileShowsTwoSpacesThenTheEnd) {
  const std::string name = "VIDE.TXT";
  WriteFile(name, "");
  Show(name, {kSpace, kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  std::vector<std::string> rows = TitleRows(name);
  // The two spaces are the set-up space and the one for the read past the end; they are visible
  // only in the cursor's column 3.
  ExpectShot(Waits[0], rows, 3, 3);
  AddBlank(rows, 2);
  rows.push_back(Banner(name));
  ExpectShot(Final, rows, 7, 1);
}

TEST_F(PagerRun, MissingFileIsCreatedEmptyAndShown) {
  const std::string name = "NEUF.TXT";
  // No WriteFile comes before this call: opening the name has to create the file, which is then
  // shown like an empty one.
  Show(name, {kSpace, kSpace});
  std::vector<std::string> rows = TitleRows(name);
  AddBlank(rows, 2);
  rows.push_back(Banner(name));
  ExpectShot(Final, rows, 7, 1);
  ASSERT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

// First line of 79 characters: with the set-up space it fills its row and its
// CR leaves an empty row; shown again without the space, it does not.
class PageUpRun : public ViewerRun {
 protected:
  const std::string name = "PAGES.TXT";
  void SetUp() override {
    ViewerRun::SetUp();
    WriteFile(name, std::string(79, 'A') + std::string(kCrLf) + CrLfLines(2, 70));
  }
  std::vector<std::string> FirstShowingOfPage1() const {
    std::vector<std::string> rows = TitleRows(name);
    rows.push_back(" " + std::string(79, 'A'));
    rows.push_back("");
    AddIndented(rows, 2, 20);
    rows.push_back(Marker(1));
    return rows;
  }
  std::vector<std::string> Page1ShownAgain() const {
    std::vector<std::string> rows = TitleRows(name);
    rows.push_back(std::string(79, 'A'));
    AddIndented(rows, 2, 21);
    rows.push_back(Marker(1));
    return rows;
  }
  // Fits a full page of 21 short lines. The first line is passed in because it cannot be worked
  // out from the page number: page 2 starts at 21 or 22 depending on how page 1 was last shown.
  std::vector<std::string> Page(int number, int firstLine) const {
    std::vector<std::string> rows = TitleRows(name);
    AddIndented(rows, firstLine, firstLine + 20);
    rows.push_back(Marker(number));
    return rows;
  }
};

TEST_F(PageUpRun, WalksBackOnePagePerKeyToPage1WithoutTheSetUpSpace) {
  // Each key answers the wait of the same position in the expected list. The third Page Up is
  // pressed on page 1, which has no predecessor and is drawn again; the Space after it must read
  // from the new end of page 1.
  Show(name, {kSpace, kSpace, kPageUp, kPageUp, kPageUp, kSpace, kPageUp, kEsc.data()});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 8u);
  struct Expected {
    const char* name;
    std::vector<std::string> rows;
  };
  const Expected expected[] = {
      {"page 1, first showing", FirstShowingOfPage1()},
      {"page 2", Page(2, 21)},
      {"page 3", Page(3, 42)},
      {"Page Up at page 3 shows page 2", Page(2, 21)},
      {"Page Up at page 2 shows page 1 from the first byte", Page1ShownAgain()},
      {"Page Up at page 1 shows page 1 again", Page1ShownAgain()},
      {"the next page is read afresh after the new page 1", Page(2, 22)},
      {"Page Up at page 2 shows page 1", Page1ShownAgain()},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    ExpectShot(Waits[i], expected[i].rows, 25, 1);
  }
  std::vector<std::string> cleared = TitleRows(name);
  SCOPED_TRACE("Esc at a page wait: print area cleared, cursor at row 3, column 1");
  ExpectShot(Final, cleared, 3, 1);
}

TEST_F(PageUpRun, PageUpAtTheLastFullPageShowsItsPredecessor) {
  Show(name, {kSpace, kSpace, kSpace, kPageUp, kSpace});
  ASSERT_EQ(Waits.size(), 5u);
  std::vector<std::string> last = TitleRows(name);
  AddIndented(last, 63, 70);
  ExpectShot(Waits[3], last, 11, 3);
  SCOPED_TRACE("Page Up at the end wait is an ordinary key: the banner follows");
  AddBlank(last, 2);
  last.push_back(Banner(name));
  ExpectShot(Final, last, 15, 1);
}

// A FIFO cannot seek, yet the bytes it delivered are kept: a page shown
// again is the page a stored file of the same bytes shows.
TEST_F(PageUpRun, AFifoPagesBackAndForthAsTheStoredFileDoes) {
  const std::string bytes = std::string(79, 'A') + std::string(kCrLf) + CrLfLines(2, 70);
  // SetUp has already stored a file under this name; it is removed so that the name is free for
  // the FIFO.
  std::filesystem::remove(name);
  ShowFifo(name, bytes, {kSpace, kSpace, kPageUp, kPageUp, kPageUp, kSpace, kSpace, kSpace, kSpace, kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 10u);
  std::vector<std::string> last = TitleRows(name);
  AddIndented(last, 64, 70);
  // Copied before the blank rows are added, because the end wait and the banner wait are compared
  // separately.
  std::vector<std::string> banner = last;
  AddBlank(banner, 2);
  banner.push_back(Banner(name));
  struct Expected {
    const char* name;
    std::vector<std::string> rows;
    int row;
    int column;
  };
  const Expected expected[] = {
      {"page 1, first showing", FirstShowingOfPage1(), 25, 1},
      {"page 2", Page(2, 21), 25, 1},
      {"page 3", Page(3, 42), 25, 1},
      {"Page Up at page 3 shows page 2", Page(2, 21), 25, 1},
      {"Page Up at page 2 shows page 1 from the first byte", Page1ShownAgain(), 25, 1},
      {"Page Up at page 1 shows page 1 again", Page1ShownAgain(), 25, 1},
      {"page 2 again, from what was kept", Page(2, 22), 25, 1},
      {"page 3 again, from what was kept", Page(3, 43), 25, 1},
      {"the rest, read on from the FIFO, then the end wait", last, 10, 3},
      {"the banner", banner, 14, 1},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    ExpectShot(Waits[i], expected[i].rows, expected[i].row, expected[i].column);
  }
  // The tenth key answers the wait under the banner and ends the run without changing the screen.
  ExpectShot(Final, banner, 14, 1);
}

// A FIFO that keeps only its latest 419 bytes, pages 1 and 2: Page Up to a
// page whose first byte has gone is a key without meaning and the wait goes
// on; to a page still kept it works.
TEST_F(PagerRun, PageUpOnAFifoGoesOnlyToAPageStillKept) {
  KeepOfADevice(419);
  const std::string name = "FIFO.TXT";
  // Once page 3 has been read up to byte 629, bytes 211 to 629 are kept, one too few for page 2,
  // which starts at byte 210. The fifth key is therefore ignored, and the Space after it goes on
  // to page 4.
  ShowFifo(name, CrLfLines(1, 90), {kSpace, kPageUp, kSpace, kSpace, kPageUp, kSpace, kEsc.data()});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 7u);
  const auto page = [&name](int number, int firstLine) {
    std::vector<std::string> rows = TitleRows(name);
    AddIndented(rows, firstLine, firstLine + 20);
    rows.push_back(Marker(number));
    return rows;
  };
  std::vector<std::string> page1Again = TitleRows(name);
  page1Again.push_back(LineText(1));
  AddIndented(page1Again, 2, 21);
  page1Again.push_back(Marker(1));
  struct Expected {
    const char* name;
    std::vector<std::string> rows;
  };
  const Expected expected[] = {
      {"page 1, bytes 1 to 209", page(1, 1)},
      {"page 2, bytes 210 to 419", page(2, 22)},
      {"Page Up at page 2: byte 1 is still kept", page1Again},
      {"page 2 again", page(2, 22)},
      {"page 3, bytes 420 to 629: byte 210 has gone", page(3, 43)},
      {"Page Up at page 3 is ignored: the wait goes on", page(3, 43)},
      {"page 4", page(4, 64)},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    ExpectShot(Waits[i], expected[i].rows, 25, 1);
  }
}

// Shared by two suites: NextPage uses it for keys that turn the page, PageFilledPastTheEnd for
// keys pressed once the file is used up.
struct NextPageKey {
  std::string name;
  std::string key;
  friend void PrintTo(const NextPageKey& c, std::ostream* os) { *os << c.name; }
};

class NextPage : public ViewerRun, public ::testing::WithParamInterface<NextPageKey> {};

INSTANTIATE_TEST_SUITE_P(PagerRun, NextPage,
                         ::testing::Values(NextPageKey{"LetterI", "I"}, NextPageKey{"CtrlC", "\x03"},
                                           NextPageKey{"PageDown", kPageDown}, NextPageKey{"Enter", "\r"}),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_P(NextPage, ShowsTheNextPageAfterKeysWithoutKeyString) {
  const std::string name = "README.TXT";
  WriteFile(name, CrLfLines(1, 30));
  // The two empty answers must leave page 1 standing, so the first three waits show the same text.
  // Only the third answer turns the page, and Esc then ends the run at the fourth wait.
  Show(name, {kNoKey.data(), kNoKey.data(), GetParam().key, kEsc.data()});
  ASSERT_EQ(Waits.size(), 4u);
  EXPECT_EQ(Waits[1].Text, Waits[0].Text);
  EXPECT_EQ(Waits[2].Text, Waits[0].Text);
  std::vector<std::string> page2 = TitleRows(name);
  AddIndented(page2, 22, 30);
  ExpectShot(Waits[3], page2, 12, 3);
  ExpectShot(Final, page2, 12, 3);
}

// 20 CRs and 79 bytes: the space of the read past the end fills row 23.
class PageFilledPastTheEnd : public ViewerRun, public ::testing::WithParamInterface<NextPageKey> {};

INSTANTIATE_TEST_SUITE_P(PagerRun, PageFilledPastTheEnd,
                         ::testing::Values(NextPageKey{"PageUp", kPageUp}, NextPageKey{"Esc", "\x1b"}),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_P(PageFilledPastTheEnd, KeyAtItsWaitLeadsToTheEndSequence) {
  const std::string name = "FIN.TXT";
  // The CRs lead to row 23, and 79 letters leave one cell free there. The space for the read past
  // the end fills it, so the page gets its marker although the file has already ended.
  WriteFile(name, kTwentyCrs + std::string(79, 'B'));
  // Page Up and Esc lose their usual effect at this wait: either one leads to an empty print area
  // with the end wait at row 3, column 1. The two Spaces answer that wait and the one under the
  // banner.
  Show(name, {GetParam().key, kSpace, kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 3u);
  std::vector<std::string> page1 = TitleRows(name);
  AddBlank(page1, 20);
  page1.push_back(std::string(79, 'B'));
  page1.push_back(Marker(1));
  ExpectShot(Waits[0], page1, 25, 1);
  std::vector<std::string> end = TitleRows(name);
  ExpectShot(Waits[1], end, 3, 1);
  AddBlank(end, 2);
  end.push_back(Banner(name));
  ExpectShot(Final, end, 7, 1);
}

TEST_F(PagerRun, EscAtTheEndWaitEndsAtOnce) {
  const std::string name = "README.TXT";
  WriteFile(name, CrLfLines(1, 30));
  Show(name, {kSpace, kEsc.data(), kSpace});
  // Two waits for three scripted keys show that Esc ended the run before the last key was asked
  // for.
  EXPECT_EQ(Waits.size(), 2u);
  std::vector<std::string> page2 = TitleRows(name);
  AddIndented(page2, 22, 30);
  ExpectShot(Final, page2, 12, 3);
}

TEST_F(PagerRun, EscAtTheFinalWaitEndsAtOnce) {
  const std::string name = "README.TXT";
  WriteFile(name, std::string(10, 'x'));
  Show(name, {kSpace, kEsc.data(), kSpace});
  EXPECT_EQ(Waits.size(), 2u);
  std::vector<std::string> rows = TitleRows(name);
  rows.push_back(" " + std::string(10, 'x'));
  // One blank row here, where other tests add two: the file has no line end, so the end wait is on
  // row 3, the text's own row. The banner still comes two rows below it, on row 5.
  AddBlank(rows, 1);
  rows.push_back(Banner(name));
  ExpectShot(Final, rows, 7, 1);
}

struct TitleCase {
  std::string name;
  std::size_t length;
  int rowOfLegend;  // 1, or 3 when the name moved to row 2
  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
};

class TitlePlacement : public ViewerRun, public ::testing::WithParamInterface<TitleCase> {};

INSTANTIATE_TEST_SUITE_P(PagerRun, TitlePlacement,
                         ::testing::Values(TitleCase{"Name26LegendFitsRow1", 26, 1},
                                           TitleCase{"Name27LegendCoveredByRule", 27, 2},
                                           TitleCase{"Name61FillsRow1", 61, 2}, TitleCase{"Name62StartsOnRow2", 62, 3}),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

TEST_P(TitlePlacement, LongNamesMovePartsOfTheTitleDown) {
  const TitleCase& c = GetParam();
  const std::string name = PaddedName(c.length);
  ASSERT_EQ(name.size(), c.length);
  WriteFile(name, "X");
  Show(name, {kEsc.data()});
  const std::string prefix(ScreenTexts::kTitlePrefix);
  const std::string legend = ScreenTexts::Legend("=");
  std::vector<std::string> rows;
  // In case 1 the legend fits beside the name. In case 2 it falls on row 2, where the rule covers
  // it. Otherwise the name itself moves to row 2 and is covered, and the legend lands on row 3,
  // where the page's space and X overwrite its first two cells.
  switch (c.rowOfLegend) {
    case 1: rows = {prefix + name + legend, Rule(), " X"}; break;
    case 2: rows = {prefix + name, Rule(), " X"}; break;
    default: rows = {prefix, Rule(), " X" + legend.substr(2)}; break;
  }
  ExpectShot(Final, rows, 3, 4);
}

// A name that takes the title past row 24 scrolls it, the legend's line end
// included; the rule is drawn over row 2, and what the scroll left below
// stays where the page's text does not fall.
TEST_F(PagerRun, TitlePastRow24ScrollsUpWithItsLineEnd) {
  // From row 2 on: 23 rows of "./", then 40 bytes ending in "AB.TXT".
  const std::string name = PaddedName(23 * 80 + 40);
  WriteFile(name, "X");
  Show(name, {kEsc.data()});
  const std::string pairs = Repeated("./", 40);
  std::vector<std::string> rows = {pairs, Rule(), " X " + pairs.substr(3)};
  // The name fills rows 2 to 24 and its last 40 bytes need one more; that row and the legend's
  // line end scroll the screen twice. The prefix and the first row of pairs are lost, and 22 rows
  // of pairs remain. Row 2 goes to the rule and row 3 partly to the text, so 19 whole ones follow,
  // with the name's end on row 23.
  rows.insert(rows.end(), 19, pairs);
  rows.push_back(Repeated("./", 17) + "AB.TXT" + ScreenTexts::Legend("="));
  ExpectShot(Final, rows, 3, 4);
}

TEST_F(PagerRun, Name70BytesPutsTheBannerAtColumn1) {
  const std::string name = PaddedName(70);
  WriteFile(name, "");
  Show(name, {kSpace, kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  // The banner's name does not fit after its 12 bytes, so it starts a row.
  const std::string banner = ScreenTexts::Banner(name);
  // Column (72 - 70) / 2 is 1, and after 12 bytes only 68 cells are left for 70 letters. The
  // expected banner is split at the name, without the byte just before it.
  const std::size_t nameAt = ScreenTexts::kBannerStart.size();
  const std::vector<std::string> rows = {std::string(ScreenTexts::kTitlePrefix),
                                         Rule(),
                                         "  " + ScreenTexts::Legend("=").substr(2),
                                         "",
                                         banner.substr(0, nameAt - 1),
                                         banner.substr(nameAt)};
  // The banner takes rows 5 and 6, so the cursor ends on row 8, one lower than for an empty file
  // with a short name.
  ExpectShot(Final, rows, 8, 1);
}

// In a UTF-8 locale the layout counts the name's letters as shown, one cell
// each, not its bytes.
class AccentedNameRun : public ViewerRun {
 protected:
  void SetUp() override {
    ViewerRun::SetUp();
    UseCharacterSet(Utf8CharacterSet());
  }
  // count e-acutes then ".TXT", in UTF-8 (two bytes each) and as shown.
  static std::string Typed(std::size_t count) { return Repeated("\xC3\xA9", count) + ".TXT"; }
  static std::string Shown(std::size_t count) { return Repeated("\x82", count) + ".TXT"; }
};

TEST_F(AccentedNameRun, TwentySixLettersKeepTheLegendOnRow1) {
  WriteFile(Typed(22), "X");
  // 22 accented letters and ".TXT" are 26 cells but 48 bytes. 26 is the longest name that leaves
  // the legend on row 1, so counting bytes would move it.
  Show(Typed(22), {kEsc.data()});
  ExpectShot(Final, {TitleRows(Shown(22))[0], Rule(), " X"}, 3, 4);
}

TEST_F(AccentedNameRun, SeventyLettersPutTheBannerAtColumn1) {
  // 66 accented letters and ".TXT" are 70 cells, which gives banner column 1, but 136 bytes, for
  // which the column would be below 1.
  WriteFile(Typed(66), "");
  Show(Typed(66), {kSpace, kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  const std::string banner = ScreenTexts::Banner(Shown(66));
  const std::size_t nameAt = ScreenTexts::kBannerStart.size();
  const std::vector<std::string> rows = {std::string(ScreenTexts::kTitlePrefix),
                                         Rule(),
                                         "  " + ScreenTexts::Legend("=").substr(2),
                                         "",
                                         banner.substr(0, nameAt - 1),
                                         banner.substr(nameAt)};
  ExpectShot(Final, rows, 8, 1);
}

TEST_F(PagerRun, Name71BytesShowsTheFileThenTheErrorScreen) {
  const std::string name = PaddedName(71);
  WriteFile(name, "X");
  // For 71 bytes the banner column is INT(1 / 2) = 0, which is no valid column, so the Space at
  // the end wait leads to the error screen. "k" ends that one and the last Space is not read.
  Show(name, {kSpace, "k", kSpace});
  EXPECT_FALSE(RanOutOfKeys);
  ASSERT_EQ(Waits.size(), 2u);
  const std::string prefix(ScreenTexts::kTitlePrefix.substr(0, ScreenTexts::kTitlePrefix.size() - 1));
  ExpectShot(Waits[0], {prefix, Rule(), " X" + ScreenTexts::Legend("=").substr(2)}, 3, 4);
  // The title is written by hand because the name went to row 2 and lies under the rule, which
  // leaves only the prefix on row 1. The error screen keeps these two rows and clears the legend's
  // rest on row 3.
  std::vector<std::string> error = {prefix, Rule()};
  error.resize(25);
  for (const ScreenTexts::PlacedText& line : ScreenTexts::kErrorLines)
    error[static_cast<std::size_t>(line.Row - 1)] =
        std::string(static_cast<std::size_t>(line.Column - 1), ' ') + std::string(line.Text);
  ExpectShot(Waits[1], error, 15, 1);
  ExpectShot(Final, error, 15, 1);
}

// A file of CRs: 21 bytes a page, so numbers past 16 bits come quickly.
TEST_F(PagerRun, PageNumbersGoPast32767AndPageUpStillWorks) {
  const std::string name = "CR.TXT";
  constexpr long long kPages = 32769;
  // One page more than is visited, 21 * 32770 bytes, so page 32769 is a full page with data still
  // to come.
  WriteFile(name, std::string(21 * (kPages + 1), '\r'));
  long long waits = 0;
  std::vector<Shot> seen;
  ShowWith(name, [&]() -> std::optional<std::string> {
    ++waits;
    // Only the waits from 32767 on are kept; storing a shot of every page would hold over 32,000
    // screens.
    if (waits >= 32767) seen.push_back(ShotOf(Screen()));
    // Wait 32769 shows page 32769 and is answered with Page Up, so wait 32770 shows page 32768
    // again and gets Esc. That makes four stored shots, with the page numbers listed in shown.
    if (waits == kPages) return kPageUp;
    if (waits == kPages + 1) return std::string(kEsc);
    return kSpace;
  });
  ASSERT_EQ(seen.size(), 4u);
  const long long shown[] = {32767, 32768, 32769, 32768};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("page wait " + std::to_string(32767 + i));
    std::vector<std::string> rows = TitleRows(name);
    AddBlank(rows, 21);
    rows.push_back(Marker(shown[i]));
    ExpectShot(seen[i], rows, 25, 1);
  }
}

}  // namespace
}  // namespace viewer_test
