/*
 * Checks how the program's arguments become a file name. One table feeds each tail to both
 * CommandTailOf and NameAsTypedOf, so the two must skip and stop at the same places and differ in
 * letter case alone. A second table covers JoinArguments, which leaves out the program name, and a
 * last check passes its result on to CommandTailOf, the order in which the two fit together.
 */
#include "console/run/command_tail.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TailCase {
  const char* name;
  // A view, so that a case can hold a NUL or end early: the length 11 counts "one.txt", the NUL
  // and "two", while a length of 2 leaves two of the literal's four blanks outside the tail.
  std::string_view tail;
  std::string expected;
  std::string asTyped;  // the same name before upper-casing
};

TEST(CommandTailTest, FollowsTheTailRule) {
  const std::vector<TailCase> cases = {
      {"leading blanks skipped", "  notes.txt", "NOTES.TXT", "notes.txt"},
      {"second word and inner blanks kept", "Notes.Txt  -x", "NOTES.TXT  -X", "Notes.Txt  -x"},
      {"trailing blank kept", "notes.txt ", "NOTES.TXT ", "notes.txt "},
      {"leading tab kept", "\tnotes.txt", "\tNOTES.TXT", "\tnotes.txt"},
      {"bytes 128-255 unchanged", "caf\x82\xE9\xFF\x80.txt", "CAF\x82\xE9\xFF\x80.TXT", "caf\x82\xE9\xFF\x80.txt"},
      {"quotes kept", "\"my file.txt\"", "\"MY FILE.TXT\"", "\"my file.txt\""},
      {"only a-z change", "a`z{A@Z[09_-", "A`Z{A@Z[09_-", "a`z{A@Z[09_-"},
      {"carriage return stops the copy", "one.txt\rtwo", "ONE.TXT", "one.txt"},
      {"NUL stops the copy", std::string_view("one.txt\0two", 11), "ONE.TXT", "one.txt"},
      {"carriage return after blanks gives empty", "   \rx", "", ""},
      {"empty", "", "", ""},
      {"all blanks", "    ", "", ""},
      {"blanks beyond its end are not the tail's", std::string_view("    ", 2), "", ""},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandTailOf(c.tail), c.expected);
    EXPECT_EQ(NameAsTypedOf(c.tail), c.asTyped);
  }
}

TEST(CommandTailTest, JoinsArgumentsWithSingleBlanks) {
  struct JoinCase {
    const char* name;
    std::vector<const char*> argv;
    std::string expected;
  };
  const std::vector<JoinCase> cases = {
      {"no arguments", {"parcourt"}, ""},
      {"one argument", {"parcourt", "--help"}, "--help"},
      {"several", {"parcourt", "a", "b c", "d"}, "a b c d"},
      {"empty arguments keep their blanks", {"parcourt", "", "x", ""}, " x "},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector has no closing null pointer, so the count alone marks the end of the arguments.
    EXPECT_EQ(JoinArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
  }
  const char* help[] = {"parcourt", "--help"};
  EXPECT_EQ(CommandTailOf(JoinArguments(2, help)), "--HELP");
}

}  // namespace
