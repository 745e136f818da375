#pragma once
// The terminal's character set: UTF-8 or not, decided once per run from the
// locale of the environment, and the one answer for the screen, the reports
// and the decoding of keys.

// Start-up, right after setlocale(LC_CTYPE, "") told whether the
// environment's locale is installed: decides without allocating.
void DecideCharacterSet(bool localeSet);

// The decision; made from the environment on first use when the start-up
// did not make it.
bool TerminalIsUtf8();

// The character set's name as iconv knows it: "UTF-8", the codeset of the
// locale when it is installed, else ASCII's.
const char* TerminalCodeset();

// The same question asked of the environment afresh (LC_CTYPE from the
// environment). The process locale is left as it was.
bool LocaleIsUtf8();

// Tests: undecided again.
void ForgetCharacterSetForTest();
