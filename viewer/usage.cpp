// --help and --version.
#include "viewer/usage.h"

#include <clocale>
#include <csignal>

#include "console/run/command_tail.h"
#include "console/run/fatal_report.h"
#include "console/screen/character_set.h"
#include "console/tty/locale_character_set.h"

#ifndef PARCOURT_VERSION
#error "PARCOURT_VERSION is set by the build"
#endif

namespace {

constexpr std::string_view kUsage =
    "Utilisation : parcourt FICHIER\n"
    "         ou : parcourt --help | --version\n"
    "\n"
    "Affiche FICHIER page par page, dans un écran fixe de 80 colonnes sur 25 lignes.\n"
    "Le nom est celui de tous les arguments joints par une espace, les lettres\n"
    "a à z en majuscules ; un nom absent, dans un dossier qui existe, est créé\n"
    "vide sous ce nom en majuscules.\n"
    "\n"
    "Touches :\n"
    "  Page préc.     revient à la page précédente\n"
    "  Échap          quitte le programme\n"
    "  toute autre    page suivante ; à la fin, la bannière, puis la sortie\n"
    "\n"
    "Options (seules, sans autre argument) :\n"
    "  --help         affiche cette aide et sort\n"
    "  --version      affiche le nom et la version et sort\n"
    "Tout autre argument est le nom du fichier (./--help pour un fichier de ce nom).\n"
    "\n"
    "Manuel : man parcourt, en français : man -L fr parcourt\n";

constexpr std::string_view kVersion = "PARCOURT " PARCOURT_VERSION
                                      "\n"
                                      "Copyright (c) 2026 les auteurs de PARCOURT.\n"
                                      "Licence MIT : logiciel libre, sans aucune garantie.\n";

}  // namespace

InfoRequest InfoRequestOf(std::string_view commandTail) {
  size_t start = commandTail.find_first_not_of(' ');
  std::string_view rest = start == std::string_view::npos ? std::string_view() : commandTail.substr(start);
  if (rest == "--help") return InfoRequest::Help;
  if (rest == "--version") return InfoRequest::Version;
  return InfoRequest::None;
}

std::string InfoText(InfoRequest request) {
  switch (request) {
    case InfoRequest::Help: return std::string(kUsage);
    case InfoRequest::Version: return std::string(kVersion);
    case InfoRequest::None: break;
  }
  return {};
}

std::string InCharset(std::string_view utf8, const CharacterSet& set) {
  if (set.Kind == CharacterSetKind::Utf8) return std::string(utf8);
  // As the screen's own texts: code page 850 drawn through the set's glyph
  // table, so a letter the set lacks is its ASCII look-alike.
  return GlyphText(set.Glyphs, Cp850TextOf(utf8));
}

bool AnswerInfoRequest(int argc, const char* const* argv) {
  InfoRequest request = InfoRequestOf(JoinArguments(argc, argv));
  if (request == InfoRequest::None) return false;
  // The character set the screen would use: a UTF-8 locale that is named
  // but not installed still gets UTF-8.
  const CharacterSet set = LocaleCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
  // Output that cannot be written ends the answer, not the program's status:
  // a reader that has gone away, a file over the size limit.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  WriteToStandardOutput(InCharset(InfoText(request), set));
  return true;
}
