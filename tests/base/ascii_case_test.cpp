/*
 * Checks ASCII-only case folding on single values and whole strings, then runs one table of pairs
 * through both the equality test and the substring search.
 */
#include "console/base/ascii_case.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

// Only the letters A-Z and a-z change case; the bytes beside them ('@',
// '[', '`', '{') and bytes from 128 up stay as they are.
TEST(AsciiCaseTest, FoldsOnlyTheAsciiLetters) {
  EXPECT_EQ(UpperCasedAscii("az AZ @[`{ 09 \x82\xE9\xFF"), "AZ AZ @[`{ 09 \x82\xE9\xFF");
  struct Lower {
    int From;
    int To;
  };
  // The values are ints, so 0xC9 is held as 201, never as a negative char.
  for (const Lower& c :
       {Lower{'A', 'a'}, Lower{'Z', 'z'}, Lower{'a', 'a'}, Lower{'@', '@'}, Lower{'[', '['}, Lower{0xC9, 0xC9}}) {
    SCOPED_TRACE(c.From);
    EXPECT_EQ(LowerAscii(c.From), c.To);
  }
}

TEST(AsciiCaseTest, ComparesAndSearchesIgnoringAsciiCase) {
  struct Case {
    const char* Name;
    std::string_view A;
    std::string_view B;
    bool Equal;
    bool AHoldsB;
  };
  // AHoldsB looks for B inside A, so "notes" with "note" is true and the reverse false. Beyond
  // ASCII case, the last pair differs only in 0x82 and 0x90, e acute and its capital in code page
  // 850.
  const Case cases[] = {
      {"same letters, other case", "Notes.Txt", "NOTES.TXT", true, true},
      {"both empty", "", "", true, true},
      {"first letter differs", "xotes", "notes", false, false},
      {"last letter differs", "notes", "noteZ", false, false},
      {"shorter first", "note", "notes", false, false},
      {"longer first", "notes", "note", false, true},
      {"empty first", "", "a", false, false},
      {"word inside", "fr_FR.UTF-8", "utf-8", false, true},
      {"word at the end, cut short", "fr_FR.UTF-", "utf-8", false, false},
      {"accented letters keep their case", "caf\x82", "CAF\x90", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EqualIgnoringAsciiCase(c.A, c.B), c.Equal);
    EXPECT_EQ(ContainsIgnoringAsciiCase(c.A, c.B), c.AHoldsB);
  }
}

}  // namespace
