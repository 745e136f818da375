// --help and --version.
#include "viewer/usage.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <utility>

#include "console/run/command_tail.h"
#include "console/tty/charset.h"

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

constexpr std::string_view kVersion =
    "PARCOURT " PARCOURT_VERSION "\n"
    "Copyright (c) 2026 les auteurs de PARCOURT.\n"
    "Licence MIT : logiciel libre, sans aucune garantie.\n";

// Plain-ASCII spellings of the characters the texts use.
std::string_view AsciiOf(char32_t code) {
  switch (code) {
    case U'à': case U'â': return "a";
    case U'ç': return "c";
    case U'é': case U'è': case U'ê': case U'ë': return "e";
    case U'É': case U'È': return "E";
    case U'î': case U'ï': return "i";
    case U'ô': return "o";
    case U'ù': case U'û': return "u";
    default: return "?";
  }
}

// The code point that starts text, and its length in bytes.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > text.size()) return {U'?', text.size()};
  char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return {code, length};
}

std::string AsciiText(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    auto [code, length] = DecodeUtf8(utf8);
    if (code < 0x80) out += static_cast<char>(code);
    else out += AsciiOf(code);
    utf8.remove_prefix(length);
  }
  return out;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to write: the status stays 0
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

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

std::string InCharset(std::string_view utf8, const char* codeset) {
  if (codeset == nullptr || *codeset == '\0') return AsciiText(utf8);
  iconv_t converter = iconv_open(codeset, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return AsciiText(utf8);
  std::string out;
  char buffer[256];
  while (!utf8.empty()) {
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPointer = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    int error = errno;
    out.append(buffer, static_cast<size_t>(outPointer - buffer));
    utf8.remove_prefix(utf8.size() - inLeft);
    if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
    // A character the set lacks (or broken input): its ASCII spelling.
    auto [code, length] = DecodeUtf8(utf8);
    out += AsciiOf(code);
    utf8.remove_prefix(length);
  }
  iconv_close(converter);
  return out;
}

bool AnswerInfoRequest(int argc, const char* const* argv) {
  InfoRequest request = InfoRequestOf(JoinArguments(argc, argv));
  if (request == InfoRequest::None) return false;
  // The character set the screen would use: a UTF-8 locale that is named
  // but not installed still gets UTF-8.
  DecideCharacterSet(std::setlocale(LC_CTYPE, "") != nullptr);
  const char* codeset = TerminalCodeset();
  // A reader that has gone away ends the answer, not the program's status.
  std::signal(SIGPIPE, SIG_IGN);
  WriteAll(STDOUT_FILENO, InCharset(InfoText(request), codeset));
  return true;
}
