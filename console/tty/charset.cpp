#include "console/tty/charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/screen/ascii_case.h"
#include "console/screen/glyphs.h"

namespace {

std::optional<bool> g_utf8;
// The name of the terminal's character set, kept in place so that the
// decision allocates nothing.
char g_codeset[64] = "ANSI_X3.4-1968";

// A locale that is named but not installed (fr_FR.UTF-8 on a machine that
// never generated it) still tells which character set the terminal uses.
// Does not allocate.
bool LocaleNameSaysUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') continue;
    return ContainsIgnoringAsciiCase(name, "utf-8") || ContainsIgnoringAsciiCase(name, "utf8");
  }
  return false;
}

// With the environment's LC_CTYPE set when it could be.
bool Utf8ForLocale(bool localeSet) {
  return localeSet ? CodesetIsUtf8(nl_langinfo(CODESET)) : LocaleNameSaysUtf8();
}

}  // namespace

void DecideCharacterSet(bool localeSet) {
  g_utf8 = Utf8ForLocale(localeSet);
  const char* codeset = *g_utf8 ? "UTF-8" : localeSet ? nl_langinfo(CODESET) : "ANSI_X3.4-1968";
  std::snprintf(g_codeset, sizeof g_codeset, "%s", codeset);
}

const char* TerminalCodeset() {
  if (!g_utf8) g_utf8 = LocaleIsUtf8();
  return *g_utf8 ? "UTF-8" : g_codeset;
}

bool TerminalIsUtf8() {
  if (!g_utf8) g_utf8 = LocaleIsUtf8();
  return *g_utf8;
}

bool LocaleIsUtf8() {
  // Ask for the environment's LC_CTYPE only long enough to read its
  // character set, so that nothing else in the program changes behaviour.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string previous = current ? current : "C";
  const bool utf8 = Utf8ForLocale(std::setlocale(LC_CTYPE, "") != nullptr);
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

void ForgetCharacterSetForTest() {
  g_utf8.reset();
  std::snprintf(g_codeset, sizeof g_codeset, "%s", "ANSI_X3.4-1968");
}
