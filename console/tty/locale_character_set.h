#pragma once
// The terminal's character set, as the locale of the environment names it:
// the one value for the screen, the reports, the texts of --help and
// --version, the shown file name and the decoding of keys. Made once per
// run, at start-up (console_state.h keeps the run's).

#include "console/screen/character_set.h"

// The set that the environment's locale names. localeSet: whether
// setlocale(LC_CTYPE, "") succeeded, so that nl_langinfo(CODESET) speaks for
// it; a locale that is named but not installed (fr_FR.UTF-8 on a machine
// that never generated it) still gives UTF-8 when its name says so.
// Allocates nothing of its own.
CharacterSet LocaleCharacterSet(bool localeSet);
