/*
 * Runs LocaleIsUtf8() under a table of LANG values, with the variables that outrank LANG cleared,
 * then puts the environment back for the tests that follow.
 */
#include "console/tty/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
  const char* savedAll = std::getenv("LC_ALL");
  const char* savedCtype = std::getenv("LC_CTYPE");
  const char* savedLang = std::getenv("LANG");
  // Copied before the environment changes, which may invalidate what getenv returned; afterwards
  // the pointers only tell set from unset.
  std::string all = savedAll ? savedAll : "", ctype = savedCtype ? savedCtype : "",
              lang = savedLang ? savedLang : "";
  // LC_ALL and LC_CTYPE take precedence over LANG and would mask each case's value.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
  }
  // An unset variable and an empty one both saved "", so had decides between removing and setting.
  auto restore = [](const char* variable, bool had, const std::string& value) {
    if (had) setenv(variable, value.c_str(), 1); else unsetenv(variable);
  };
  restore("LC_ALL", savedAll != nullptr, all);
  restore("LC_CTYPE", savedCtype != nullptr, ctype);
  restore("LANG", savedLang != nullptr, lang);
}
