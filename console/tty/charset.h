#pragma once
// The terminal's character set, built once per run from the locale of the
// environment: the one value for the screen, the reports, the texts of
// --help and --version, the shown file name and the decoding of keys.

#include "console/screen/character_set.h"

// The set that the environment's locale names. localeSet: whether
// setlocale(LC_CTYPE, "") succeeded, so that nl_langinfo(CODESET) speaks for
// it; a locale that is named but not installed (fr_FR.UTF-8 on a machine
// that never generated it) still gives UTF-8 when its name says so.
CharacterSet LocaleCharacterSet(bool localeSet);

// Start-up, right after setlocale(LC_CTYPE, ""): the run's set, made from
// the locale. Allocates nothing of its own.
void DecideCharacterSet(bool localeSet);

// The run's set; the ASCII set until the start-up decided it.
const CharacterSet& TerminalCharacterSet();
