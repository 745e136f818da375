/*
 * Pins down how names typed at a console become host paths, and which texts count as directory
 * names, device words and serial options. Most tests are tables: each row is run under a trace
 * label, so a failure names its row. The name tests build a temporary tree, make it the current
 * directory, call ResolveName, and compare either the path with one inside the tree or the error
 * number with the row's. The locale test also changes the process's character type locale, and one
 * test runs the lookup as an unprivileged user, because directory permissions decide its result.
 */
#include "console/files/file_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "console/files/binary_file.h"
#include "tests/support/files.h"

namespace {

struct ResolveCase {
  const char* name;
  std::string typed;
  std::string expected;  // relative to the tree; unused when an error is expected
  // Rows that expect success leave this out and get 0, the value ErrorNumberOf is expected to give
  // when the call raises no error.
  int error = 0;
};

class ResolveNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several entries differ only in letter case, so the tree needs a file system that tells case
    // apart.
    tree.Write("readme.txt", "lower");
    tree.Write("ReadMe.txt", "mixed");
    tree.Write("notes.TXT", "");
    tree.Write("EXACT.TXT", "");
    tree.Write("Exact.txt", "");
    tree.Write("exact.txt", "");
    tree.Write("archive.tar.gz", "");
    tree.Write(".profile", "");
    tree.Write("a b.txt", "");
    tree.Write("...", "");
    tree.Write("sub/Inner/deep.txt", "");
    tree.Write("sub/inner/deep.txt", "");
    tree.Write("\xE9t\xE9.txt", "");
    // The relative names in the tables are looked up from the current directory, so it has to be
    // the tree before a test body runs.
    std::filesystem::current_path(tree.Root);
  }

  // Members are destroyed in reverse order, so this one, declared first, outlives the tree. Keep
  // the order.
  CurrentDirectoryKept keptDirectory;
  TemporaryTree tree;
};

TEST_F(ResolveNameTest, MatchesNamesAgainstTheTree) {
  // The last component of the tree's own path, so that a row can leave the tree with dot-dot and
  // come back in by name.
  const std::string treeName = std::filesystem::path(tree.Root).filename();
  // With one argument the typed case carries no weight: readme.txt exists exactly as typed, yet
  // ReadMe.txt is expected, since R (0x52) sorts before r (0x72). Dots are worked out before the
  // lookup: sub/./INNER/../inner/./deep.txt shrinks to sub, inner, deep.txt and then takes the
  // spellings on disk. From the first component that isn't found, the rest is upper-cased, so
  // sub/missing/x.txt gives sub/MISSING/X.TXT and no error.
  const ResolveCase cases[] = {
      {"case ignored, first entry in byte order", "readme.txt", "ReadMe.txt"},
      {"upper-case name finds lower-case entry", "NOTES.TXT", "notes.TXT"},
      {"exact spelling wins", "exact.txt", "EXACT.TXT"},
      {"several dots kept whole", "ARCHIVE.TAR.GZ", "archive.tar.gz"},
      {"leading dot", ".PROFILE", ".profile"},
      {"three dots are a name", "...", "..."},
      {"blank inside the name", "A B.TXT", "a b.txt"},
      {"trailing blanks ignored", "README.TXT   ", "ReadMe.txt"},
      {"both separators", "SUB\\inner/DEEP.TXT", "sub/Inner/deep.txt"},
      {"dot dropped, dot-dot removes one", "sub/./INNER/../inner/./deep.txt", "sub/Inner/deep.txt"},
      {"dot-dot into the current directory's parent", "../" + treeName + "/readme.txt", "ReadMe.txt"},
      {"bytes above 127 kept", "\xE9T\xE9.TXT", "\xE9t\xE9.txt"},
      {"missing last component upper-cased", "new file.txt", "NEW FILE.TXT"},
      {"missing directory kept as typed, upper-cased", "sub/missing/x.txt", "sub/MISSING/X.TXT"},
      {"wildcard before the last component is a plain name", "s*b/x", "S*B/X"},
      {"trailing separator names the directory", "SUB/", "sub"},
      {"wildcard taken away by dot-dot", "*/../readme.txt", "ReadMe.txt"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty if the call fails, so the path comparison then fails as well as the error check.
    std::string resolved;
    EXPECT_EQ(ErrorNumberOf([&] { resolved = ResolveName(c.typed); }), 0);
    EXPECT_EQ(resolved, tree.Path(c.expected));
  }
}

struct AsTypedCase {
  const char* name;
  std::string fileName;
  // The same name before upper-casing. It is a hint for the lookup, and the rows show it being
  // ignored when it spells some other name.
  std::string asTyped;
  std::string expected;  // relative to the tree
};

TEST_F(ResolveNameTest, TriesTheSpellingAsTypedBeforeTheListing) {
  // The order for each component is the upper-case spelling, then the spelling as typed, then the
  // listing. EXACT.TXT therefore beats exact.txt though both exist, while README.TXT with the hint
  // readme.txt finds readme.txt, where the listing alone would give ReadMe.txt. A hint of
  // exact.txt for README.TXT must not be followed even though that file exists. Dot and dot-dot
  // have to be dropped from both texts in step, or the components would no longer pair up.
  const AsTypedCase cases[] = {
      {"as typed before any other case", "README.TXT", "readme.txt", "readme.txt"},
      {"upper case before as typed", "EXACT.TXT", "exact.txt", "EXACT.TXT"},
      {"listing when as typed is missing", "README.TXT", "Readme.Txt", "ReadMe.txt"},
      {"each component as typed", "SUB/INNER/DEEP.TXT", "sub/inner/deep.txt", "sub/inner/deep.txt"},
      {"as typed beside dot and dot-dot", "SUB/./X/../INNER/DEEP.TXT", "sub/./x/../inner/deep.txt",
       "sub/inner/deep.txt"},
      {"trailing blanks ignored in both", "README.TXT  ", "readme.txt ", "readme.txt"},
      {"another name's spelling ignored", "README.TXT", "notes.txt", "ReadMe.txt"},
      {"another name's spelling ignored, though it exists", "README.TXT", "exact.txt", "ReadMe.txt"},
      {"a missing name stays upper case", "NEW.TXT", "new.txt", "NEW.TXT"},
  };
  for (const AsTypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string resolved;
    EXPECT_EQ(ErrorNumberOf([&] { resolved = ResolveName(c.fileName, c.asTyped); }), 0);
    EXPECT_EQ(resolved, tree.Path(c.expected));
  }
}

// Sets LC_CTYPE for one test and gives the old one back after.
class CharacterTypeLocale {
 public:
  // A null name only asks for the current setting. The answer is copied into a string because
  // later setlocale calls may overwrite the buffer it points to.
  CharacterTypeLocale() : saved_(std::setlocale(LC_CTYPE, nullptr)) {}
  ~CharacterTypeLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  // When the host lacks the named locale this returns false and the setting stays as it was.
  bool Use(const char* name) { return std::setlocale(LC_CTYPE, name) != nullptr; }

 private:
  std::string saved_;
};

// A UTF-8 locale that folds é to É, generated when none is installed; null
// when there is none.
const char* FoldingUtf8Locale(CharacterTypeLocale& locale) {
  // Testing a locale also switches to it, and a successful test leaves it in force; the caller's
  // CharacterTypeLocale undoes that. The folding check matters because a locale can be installed
  // and still not map é to É.
  const auto folds = [&](const char* name) { return locale.Use(name) && std::towupper(L'\u00E9') == L'\u00C9'; };
  if (folds("C.UTF-8")) return "C.UTF-8";
  // Its status is no guide: localedef warns with status 1 and still writes.
  [[maybe_unused]] const int status = std::system("localedef -i fr_FR -f UTF-8 fr_FR.UTF-8 >/dev/null 2>&1");
  // Tried again after localedef, so the outcome is judged by whether the locale now loads and
  // folds.
  return folds("fr_FR.UTF-8") ? "fr_FR.UTF-8" : nullptr;
}

// The last step, the listing, folds letters beyond a to z as the locale
// does; bytes the locale cannot read match only themselves.
TEST(ResolveNameLocaleTest, TheListingFoldsLettersAsTheLocaleDoes) {
  CurrentDirectoryKept keptDirectory;
  TemporaryTree tree;
  tree.Write("caf\xC3\xA9.txt", "");                           // café in UTF-8
  tree.Write("\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "");  // σοφία in UTF-8
  tree.Write("Cr\xC3\xA8me", "");                              // Crème in UTF-8
  tree.Write("cr\xC3\xA8me", "");
  tree.Write("\xE9t\xE9.txt", "");                             // été in Latin-1
  tree.Write("\xC3\xA9t\xC3\xA9.txt", "");                     // été in UTF-8
  tree.Write("\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82", "");  // λόγος in UTF-8, its final sigma ς
  tree.Write("kelvin.txt", "");
  std::filesystem::current_path(tree.Root);
  // Its destructor restores the locale on each way out of the test, the skip below included.
  CharacterTypeLocale locale;
  const char* utf8 = FoldingUtf8Locale(locale);
  if (utf8 == nullptr) GTEST_SKIP() << "no UTF-8 locale that folds letter case, and none can be generated here";
  struct Case {
    const char* label;
    const char* locale;
    std::string typed;     // as the command tail gives it, a to z upper-cased
    std::string expected;  // relative to the tree
  };
  // The Kelvin row joins two strings because the E of ELVIN is a hex digit and would be read as
  // part of the escape before it. In the Latin-1 row with UTF-8 bytes, 0x89 and 0xA9 are separate
  // characters that aren't a case pair, so CAF\xC3\x89.TXT doesn't find the file ending in
  // \xC3\xA9.txt and stays as typed.
  const Case cases[] = {
      {"UTF-8: an accented capital", utf8, "CAF\xC3\x89.TXT", "caf\xC3\xA9.txt"},
      {"UTF-8: Greek capitals", utf8, "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91",
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},
      // ς and σ both have Σ for capital, and only σ for lower case.
      {"UTF-8: a capital Sigma finds a final sigma", utf8, "\xCE\x9B\xCE\x8C\xCE\x93\xCE\x9F\xCE\xA3",
       "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82"},
      // The Kelvin sign K is lower-cased to k: a letter beyond a to z
      // against one of a to z folds as the locale folds it.
      {"UTF-8: the Kelvin sign folds to k", utf8, std::string("\xE2\x84\xAA") + "ELVIN.TXT", "kelvin.txt"},
      {"UTF-8: the first entry in byte order", utf8, "CR\xC3\x88ME", "Cr\xC3\xA8me"},
      {"UTF-8: Latin-1 bytes are not characters", utf8, "\xC9T\xC9.TXT", "\xC9T\xC9.TXT"},
      {"Latin-1: an accented capital", "fr_FR.ISO-8859-1", "\xC9T\xC9.TXT", "\xE9t\xE9.txt"},
      {"Latin-1: UTF-8 bytes are other letters", "fr_FR.ISO-8859-1", "CAF\xC3\x89.TXT", "CAF\xC3\x89.TXT"},
      {"C: only a to z fold", "C", "CAF\xC3\x89.TXT", "CAF\xC3\x89.TXT"},
      {"C: only a to z fold, Latin-1", "C", "\xC9T\xC9.TXT", "\xC9T\xC9.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A missing locale drops just this row; the others still run. The locale must be set before
    // ResolveName, whose folding depends on it.
    if (!locale.Use(c.locale)) {
      std::printf("row skipped: locale %s is not installed\n", c.locale);
      continue;
    }
    std::string resolved;
    EXPECT_EQ(ErrorNumberOf([&] { resolved = ResolveName(c.typed); }), 0);
    EXPECT_EQ(resolved, tree.Path(c.expected));
  }
}

// Root lists any directory, so these resolve as an unprivileged user.
TEST_F(ResolveNameTest, FindsNamesInADirectoryThatCannotBeListed) {
  if (!OthersCanReach(tree.Root)) GTEST_SKIP() << "the unprivileged user cannot pass a folder above " << tree.Root;
  tree.Write("private/Inner/notes.txt", "");
  tree.Write("private/other.txt", "");
  tree.Write("shared/notes.txt", "");
  // Mode 0711 lets other users pass through to a name they know but not list the names.
  tree.MakeDirectory("private", 0711);
  // Mode 01733 lets others create and reach entries but not list them, and the sticky bit limits
  // who may delete them.
  tree.MakeDirectory("shared", 01733);
  // Without a listing only the two spellings can be tried. PRIVATE/OTHER.TXT with the hint
  // private/Other.txt matches neither way, so the last component stays upper case although
  // other.txt is there.
  const AsTypedCase cases[] = {
      {"search-only directory", "PRIVATE/OTHER.TXT", "private/other.txt", "private/other.txt"},
      {"search-only directory above a listable one", "PRIVATE/INNER/NOTES.TXT", "private/Inner/notes.txt",
       "private/Inner/notes.txt"},
      {"sticky directory that others may write", "SHARED/NOTES.TXT", "shared/notes.txt", "shared/notes.txt"},
      {"no spelling matches: upper case", "PRIVATE/OTHER.TXT", "private/Other.txt", "private/OTHER.TXT"},
  };
  for (const AsTypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = RunAsUnprivilegedUser([&] {
      std::string resolved;
      const int error = ErrorNumberOf([&] { resolved = ResolveName(c.fileName, c.asTyped); });
      // Path and error share one string, since a string is what comes back from the unprivileged
      // run. A text such as "error 64" can't equal a path in the tree, so a failure shows its
      // number.
      return error == 0 ? resolved : "error " + std::to_string(error);
    });
    EXPECT_EQ(report, tree.Path(c.expected));
  }
}

TEST_F(ResolveNameTest, NamesFromTheRoot) {
  EXPECT_EQ(ResolveName("/"), "/");
  // Dot-dot takes ETC away again and the trailing backslash adds nothing, which leaves the root.
  EXPECT_EQ(ResolveName("\\ETC\\..\\"), "/");
  EXPECT_EQ(ResolveName(tree.Root + "\\SUB\\INNER\\DEEP.TXT"), tree.Path("sub/Inner/deep.txt"));
}

TEST_F(ResolveNameTest, RefusesBrokenRules) {
  std::string aboveRoot;
  // One step up for each slash in the root's path, plus the one added after the loop, is one too
  // many: /tmp/x has two slashes and gets three dot-dots.
  for (const char* c = tree.Root.c_str(); *c; ++c)
    if (*c == '/') aboveRoot += "../";
  aboveRoot += "..";
  const std::string longComponent(NAME_MAX + 1, 'A');
  // Filled in steps of two bytes until it holds at least PATH_MAX. That limit counts the closing
  // null byte, so a path of PATH_MAX characters is already too long.
  std::string longPath;
  while (longPath.size() < PATH_MAX) longPath += "/A";
  // Broken name rules give 64 and a drive letter gives 68. The drive letter is judged first: A:+
  // gives 68 in spite of its plus. Wildcards are judged on what remains once dots, trailing blanks
  // and trailing separators are gone, so SUB/X?/Y/.. is refused because X? ends up last.
  const ResolveCase cases[] = {
      {"dot-dot above the root", "/..", "", 64},
      {"dot-dot above the root later in the name", "/sub/../../x", "", 64},
      {"dot-dot above the root from the current directory", aboveRoot, "", 64},
      {"plus", "A+B", "", 64},
      {"semicolon", "NAME;1", "", 64},
      {"comma", "A,B", "", 64},
      {"double quote", "\"README.TXT\"", "", 64},
      {"less than", "A<B", "", 64},
      {"equals", "A=B", "", 64},
      {"greater than", "A>B", "", 64},
      {"brackets", "A[1]", "", 64},
      {"bar", "A|B", "", 64},
      {"tab", "\tREADME.TXT", "", 64},
      {"control byte inside a directory", "SUB\x01/X", "", 64},
      {"colon after the second place", "ABC:D", "", 64},
      {"colon in fifth place without a device word", "COM3:", "", 64},
      {"another colon in fifth place", "ABCD:X", "", 64},
      {"star in the last component", "*.TXT", "", 64},
      {"question mark in the last component", "SUB/RE?DME.TXT", "", 64},
      {"star before a trailing separator", "*/", "", 64},
      {"star before a trailing backslash", "*\\", "", 64},
      {"star before a dot", "*/.", "", 64},
      {"question mark before a dot", "a?b/.", "", 64},
      {"wildcard left last by a dot-dot", "SUB/X?/Y/..", "", 64},
      {"wildcard left last, blanks after the separator", "SUB/*/  ", "", 64},
      {"component longer than the host allows", longComponent, "", 64},
      {"path longer than the host allows", longPath, "", 64},
      {"drive letter", "C:README.TXT", "", 68},
      {"drive letter and root", "c:\\autoexec.bat", "", 68},
      {"drive letter alone", "A:", "", 68},
      {"drive letter before a forbidden character", "A:+", "", 68},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorNumberOf([&] { ResolveName(c.typed); }), c.error);
  }
}

// The bytes refused in a name, whole: every control byte (0 to 31) and
// the characters " + , : ; < = > [ ] |; every other byte, 32 and 127
// among them, is allowed. Each byte stands inside a directory component
// ("DD" byte "/X", where ":" is past the drive mark's place and "*" and "?"
// are plain characters) and inside the last one ("AA" byte "B", where "*"
// and "?" are wildcards).
TEST_F(ResolveNameTest, RefusesExactlyTheForbiddenBytes) {
  const std::string refused = std::string("\"+,:;<=>[]|");
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    // The comparison uses the int, because char may be signed and bytes above 127 would then count
    // as less than 32.
    const bool forbidden = value < 32 || refused.find(byte) != std::string::npos;
    SCOPED_TRACE(value);
    // The byte is appended as a char, so value 0 becomes part of the name and doesn't end it. A
    // slash here gives DD//X, whose empty component is no error.
    EXPECT_EQ(ErrorNumberOf([&] { ResolveName(std::string("DD") + byte + "/X"); }), forbidden ? 64 : 0);
    const bool wildcard = byte == '*' || byte == '?';
    EXPECT_EQ(ErrorNumberOf([&] { ResolveName(std::string("AA") + byte + "B"); }), forbidden || wildcard ? 64 : 0);
  }
}

TEST_F(ResolveNameTest, LongestAllowedPathStillResolves) {
  // Steps of two stop just short of the limit and the second loop fills the gap. With a PATH_MAX
  // of 4096 the first loop ends at 4094 and one more A makes 4095, the longest length that leaves
  // room for the null byte.
  std::string path;
  while (path.size() + 2 < PATH_MAX) path += "/A";
  while (path.size() < PATH_MAX - 1) path += "A";
  EXPECT_EQ(ErrorNumberOf([&] { ResolveName(path); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { ResolveName(std::string(NAME_MAX, 'A')); }), 0);
}

TEST(NamesADirectoryTest, KnowsTheNamesThatEndInADirectoryComponent) {
  struct Case {
    const char* typed;
    bool directory;
  };
  // No tree is set up, so the text alone decides. Trailing blanks are dropped first, which makes
  // "NEWDIR/  " end in its separator. A last component of one or two dots counts as a directory,
  // but three dots or a leading dot make an ordinary name.
  const Case cases[] = {
      {"NEWDIR/", true}, {"NEWDIR\\", true}, {"NEWDIR/  ", true}, {".", true},    {"..", true},   {"A/.", true},
      {"A\\..", true},   {"/", true},        {"NEWDIR", false},   {"A/B", false}, {"...", false}, {".PROFILE", false},
      {"A/.X", false},   {"A/..X", false},   {"A/B  ", false},    {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NamesADirectory(c.typed), c.directory);
  }
}

struct DeviceWordCase {
  const char* name;
  const char* typed;
  // Upper case whatever was typed, and empty when the text doesn't begin with a device word and
  // its colon.
  std::string_view word;
};

TEST(DeviceWordTest, KnowsTheWordsWithTheirColon) {
  // The words have four characters, so the colon has to stand in fifth place; text after it is
  // allowed. COM3: gives no word here, which fits ResolveName refusing it for its colon.
  const DeviceWordCase cases[] = {
      {"keyboard", "KYBD:", "KYBD"},   {"lower case", "scrn:", "SCRN"},  {"mixed case, text after", "Cons:xyz", "CONS"},
      {"serial", "com2:9600", "COM2"}, {"printer", "LPT3:", "LPT3"},     {"pipe", "pipe:", "PIPE"},
      {"no colon", "KYBD", ""},        {"colon elsewhere", "KYB:D", ""}, {"unknown word", "COM3:", ""},
      {"longer word", "KYBDX:", ""},
  };
  for (const DeviceWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceWordOf(c.typed), c.word);
  }
}

struct OptionCase {
  const char* name;
  const char* options;
  bool valid;
};

TEST(SerialOptionsTest, AcceptsTheUsualFieldsOnly) {
  // The first four fields go by position: speed, parity, data bits, stop bits. Each may be empty,
  // as in ",,8", and option words start at the fifth. Lengths are tested on both sides of the
  // limit: six digits pass for a speed and seven fail, five pass for a word's count and six fail.
  // Blanks are accepted at the end but not inside.
  const OptionCase cases[] = {
      {"none", "", true},
      {"speed", "9600", true},
      {"a speed of six digits", "115200", true},
      {"all four fields", "1200,e,7,1.5", true},
      {"empty fields", ",,8", true},
      {"five data bits", "9600,N,5", true},
      {"six data bits, two stop bits", "9600,N,6,2", true},
      {"a word's count of five digits", "9600,N,8,1,CS12345", true},
      {"option words", "9600,N,8,1,RS,CS500,DS,LF", true},
      {"the other option words", "9600,N,8,1,PE,ASC,BIN", true},
      {"the other words with a count", "9600,N,8,1,CD,OP12", true},
      {"trailing blanks", "9600  ", true},
      {"speed not a number", "FAST", false},
      {"a speed of seven digits", "1152000", false},
      {"bad parity", "9600,X", false},
      {"bad data bits", "9600,N,9", false},
      {"bad stop bits", "9600,N,8,3", false},
      {"unknown word", "9600,N,8,1,XX", false},
      {"a word of one letter", "9600,N,8,1,X", false},
      {"a word's count not a number", "9600,N,8,1,CS1X", false},
      {"a word's count of six digits", "9600,N,8,1,CS123456", false},
      {"blank inside", "96 00", false},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidSerialOptions(c.options), c.valid);
  }
}

}  // namespace
