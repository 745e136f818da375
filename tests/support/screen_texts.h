#pragma once
// The viewer's screen texts as the tests expect them, in one place: the
// title and its key legend, the page marker, the end banner, the error
// screen and the fatal report's prompt. The program's own copies live in
// viewer/pager.cpp, viewer/error_screen.cpp and console/run/fatal_report.cpp; a change of a
// text is one edit there and one here.

#include <string>
#include <string_view>

namespace ScreenTexts {

inline constexpr std::string_view kTitlePrefix = "EXTRAIT.BAT - Voir ";

// The legend's double line (byte 205 of the code page) as the terminal
// shows it: "═" in UTF-8, "=" as the ASCII look-alike, "\xCD" as the grid's
// own byte.
inline std::string Legend(std::string_view doubleLine) {
  const std::string line(doubleLine);
  return " - [ESPACE] [" + line + "^" + line + "][" + line + "v" + line + "] ou [Echap] !";
}

// Row 1 when the title fits on it whole.
inline std::string Title(std::string_view name, std::string_view doubleLine) {
  return std::string(kTitlePrefix) + std::string(name) + Legend(doubleLine);
}

inline constexpr std::string_view kMarkerStart = "< Page ";
// The marker of a page: the number in the number format (a space for the
// sign, the digits, one space), then ">".
inline std::string Marker(long long page) { return std::string(kMarkerStart) + " " + std::to_string(page) + " >"; }

inline constexpr std::string_view kBannerStart = "    <Fin de ";
inline std::string Banner(std::string_view name) { return std::string(kBannerStart) + std::string(name) + ">"; }

// The error screen's three lines, each with its row and column.
struct PlacedText {
  int Row;
  int Column;
  std::string_view Text;
};
inline constexpr PlacedText kErrorLines[] = {
    {10, 10, "ERREUR ! PROGRAMME A LANCER AVEC UN FICHIER ASSOCIE"},
    {12, 20, "EXEMPLE <PARCOURT C:\\AUTOEXEC.BAT>"},
    {14, 10, "OU FAIRE GLISSER LE FICHIER ASSOCIE SUR PARCOURT.EXE"},
};

// The fatal report's prompt on a console, in UTF-8.
inline constexpr std::string_view kFatalPromptUtf8 = "Appuyez sur une touche pour retourner au syst\xC3\xA8me";

}  // namespace ScreenTexts
