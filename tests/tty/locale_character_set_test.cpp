#include "console/tty/locale_character_set.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Only LANG speaks for the locale while it lives; the environment and the
// process locale are given back at its end.
class LangOnly {
 public:
  LangOnly() {
    for (Saved& saved : saved_) {
      const char* value = std::getenv(saved.Variable);
      if (value) saved.Value = value;
    }
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
  }
  ~LangOnly() {
    for (const Saved& saved : saved_) {
      if (saved.Value)
        setenv(saved.Variable, saved.Value->c_str(), 1);
      else
        unsetenv(saved.Variable);
    }
    std::setlocale(LC_CTYPE, locale_.c_str());
  }
  void Set(const char* lang) { setenv("LANG", lang, 1); }

 private:
  struct Saved {
    const char* Variable;
    std::optional<std::string> Value;
  };
  Saved saved_[3] = {{"LC_ALL", {}}, {"LC_CTYPE", {}}, {"LANG", {}}};
  std::string locale_ = std::setlocale(LC_CTYPE, nullptr);
};

}  // namespace

// The character set comes from the locale, or from the locale's name when
// that locale is not installed on the machine.
TEST(CharacterSet, FollowsTheLocaleOrItsName) {
  struct Case {
    const char* name;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {"installed UTF-8 locale", "C.UTF-8", true},
      {"the C locale", "C", false},
      {"UTF-8 locale not installed", "xx_XX.UTF-8", true},
      {"utf8 spelling not installed", "xx_XX.utf8", true},
      {"8-bit locale not installed", "xx_XX.ISO-8859-1", false},
  };
  LangOnly environment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment.Set(c.lang);
    const CharacterSet set = LocaleCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
    EXPECT_EQ(set.Kind == CharacterSetKind::Utf8, c.utf8);
  }
}

// Decided at start-up as the program does it: the name iconv gets.
TEST(CharacterSet, CodesetIsTheDecidedOne) {
  struct Case {
    const char* name;
    const char* lang;
    const char* codeset;
  };
  const Case cases[] = {
      {"installed UTF-8 locale", "C.UTF-8", "UTF-8"},
      {"installed locale of another set: its own codeset", "C", "ANSI_X3.4-1968"},
      {"UTF-8 locale not installed", "xx_XX.UTF-8", "UTF-8"},
  };
  LangOnly environment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment.Set(c.lang);
    const CharacterSet set = LocaleCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
    EXPECT_STREQ(set.Name, c.codeset);
  }
}
