#include "console/tty/charset.h"

#include <langinfo.h>

#include <cstdlib>

#include "console/base/ascii_case.h"

namespace {

// In static storage, so that neither the decision nor the report of a lack
// of memory at start-up allocates.
CharacterSet g_set = AsciiCharacterSet();

// Does not allocate.
bool LocaleNameSaysUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') continue;
    return ContainsIgnoringAsciiCase(name, "utf-8") || ContainsIgnoringAsciiCase(name, "utf8");
  }
  return false;
}

}  // namespace

CharacterSet LocaleCharacterSet(bool localeSet) {
  if (localeSet) return CharacterSetNamed(nl_langinfo(CODESET));
  return LocaleNameSaysUtf8() ? Utf8CharacterSet() : AsciiCharacterSet();
}

void DecideCharacterSet(bool localeSet) { g_set = LocaleCharacterSet(localeSet); }

const CharacterSet& TerminalCharacterSet() { return g_set; }
