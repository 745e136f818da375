// The command tails answered without a run, and their texts.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "viewer/usage.h"

namespace {

// One command tail and the answer wanted from it. The label serves twice: as the ending of the
// test's name and as what a failure prints.
struct RequestCase {
  std::string label;
  std::string tail;
  InfoRequest want;
  // GoogleTest finds this by argument-dependent lookup and prints the label; without it a failing
  // case would show as a dump of the object's bytes.
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }
};

class InfoRequestDecision : public ::testing::TestWithParam<RequestCase> {};

// InfoRequestOf skips leading spaces only and compares all that remains with the whole word. So "
// --help" matches, while "--help " keeps its last blank, and a tab in front counts as part of the
// word.
TEST_P(InfoRequestDecision, OnlyTheExactWordsAreRequests) {
  EXPECT_EQ(InfoRequestOf(GetParam().tail), GetParam().want) << "tail [" << GetParam().tail << "]";
}

// The labels become test names, so each must be unique in its suite and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Usage, InfoRequestDecision,
                         ::testing::Values(RequestCase{"Help", "--help", InfoRequest::Help},
                                           RequestCase{"HelpAfterBlanks", "  --help", InfoRequest::Help},
                                           RequestCase{"HelpWithAWordAfter", "--help x", InfoRequest::None},
                                           RequestCase{"HelpWithATrailingBlank", "--help ", InfoRequest::None},
                                           RequestCase{"HelpAfterATab", "\t--help", InfoRequest::None},
                                           RequestCase{"ShortHelp", "-h", InfoRequest::None},
                                           RequestCase{"HelpInUpperCase", "--HELP", InfoRequest::None},
                                           RequestCase{"Version", "--version", InfoRequest::Version},
                                           RequestCase{"VersionAfterBlanks", "   --version", InfoRequest::Version},
                                           RequestCase{"ShortVersion", "-V", InfoRequest::None},
                                           RequestCase{"HelpAsAPath", "./--help", InfoRequest::None},
                                           RequestCase{"Empty", "", InfoRequest::None},
                                           RequestCase{"Blanks", "   ", InfoRequest::None}),
                         [](const ::testing::TestParamInfo<RequestCase>& caseInfo) { return caseInfo.param.label; });

TEST(Usage, HelpGivesTheSynopsisTheKeysAndTheManual) {
  const std::string text = InfoText(InfoRequest::Help);
  EXPECT_NE(text.find("parcourt FICHIER"), std::string::npos);
  EXPECT_NE(text.find("Page préc."), std::string::npos);
  EXPECT_NE(text.find("Échap"), std::string::npos);
  EXPECT_NE(text.find("man parcourt"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

TEST(Usage, VersionGivesTheNameAndTheBuildsVersion) {
  const std::string text = InfoText(InfoRequest::Version);
  // PARCOURT_VERSION must be a string literal, since it is joined to its neighbour at compile
  // time; the build has to define it for this test as well. Only the first line is compared, so
  // the licence lines may change freely.
  EXPECT_EQ(text.substr(0, text.find('\n')), "PARCOURT " PARCOURT_VERSION);
}

TEST(Usage, NoRequestHasNoText) { EXPECT_EQ(InfoText(InfoRequest::None), ""); }

struct CharsetCase {
  std::string label;
  // A plain pointer, so that the NoSet case can pass nullptr, which a std::string cannot hold.
  const char* codeset;
  std::string want;
  friend void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.label; }
};

class TextInCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(TextInCharset, AccentsAsTheSetHasThemElsePlainAscii) {
  // The accented letters exist in code page 850 and the check mark does not. Outside UTF-8 the
  // mark therefore becomes '?' even in Latin-1, while the letters depend on the set.
  EXPECT_EQ(InCharset("Échap, à, préc. ✓", CharacterSetNamed(GetParam().codeset)), GetParam().want);
}

// The expected bytes are split into several literals because a hex escape takes in every hex digit
// that follows: "\xC9" directly before "chap" would swallow the c.
INSTANTIATE_TEST_SUITE_P(Usage, TextInCharset,
                         ::testing::Values(CharsetCase{"Utf8", "UTF-8", "Échap, à, préc. ✓"},
                                           CharsetCase{"Latin1", "ISO-8859-1",
                                                       "\xC9"
                                                       "chap, \xE0, pr\xE9"
                                                       "c. ?"},
                                           CharsetCase{"CodePage850", "IBM850",
                                                       "\x90"
                                                       "chap, \x85, pr\x82"
                                                       "c. ?"},
                                           CharsetCase{"Ascii", "ANSI_X3.4-1968", "Echap, a, prec. ?"},
                                           CharsetCase{"UnknownSet", "NO-SUCH-SET", "Echap, a, prec. ?"},
                                           CharsetCase{"NoSet", nullptr, "Echap, a, prec. ?"}),
                         [](const ::testing::TestParamInfo<CharsetCase>& caseInfo) { return caseInfo.param.label; });

}  // namespace
