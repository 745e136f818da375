#include "console/tty/locale_character_set.h"

#include <langinfo.h>

#include <cstdlib>

namespace {

// The locale's name as the environment gives it; does not allocate.
const char* LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name != nullptr && *name != '\0') return name;
  }
  return "";
}

}  // namespace

CharacterSet LocaleCharacterSet(bool localeSet) {
  if (localeSet) return CharacterSetNamed(nl_langinfo(CODESET));
  return NameSaysUtf8(LocaleName()) ? Utf8CharacterSet() : AsciiCharacterSet();
}
