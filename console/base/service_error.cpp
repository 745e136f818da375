/*
 * Turns a raised error into a number plus a compact origin, and turns that number into French
 * text. The constructor reduces the source file name to a 16-bit tag and stores it beside the
 * line; ErrorMessage needs only the number, so a message can be looked up without the error
 * object.
 */
#include "console/base/service_error.h"

namespace {

// A stable 16-bit tag for a source file name (FNV-1a folded).
std::uint16_t FileTag(const char* name) {
  std::uint32_t hash = 2166136261u;
  // The cast keeps name bytes from 128 up positive, so the tag is the same whether char is signed
  // or not.
  for (const char* p = name; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  // XORing the halves lets the high bits count too; different names can still share a tag.
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

struct Message {
  int Number;
  std::string_view Text;
};

// Accented letters are code page 850 bytes: \x82 e-acute, \x85 a-grave,
// \x88 e-circumflex, \x8A e-grave, \x8C i-circumflex.
constexpr Message kMessages[] = {
    {5, "Appel de fonction interdit"},
    {7, "M\x82moire insuffisante"},
    {14, "Espace pour cha\x8Cnes satur\x82"},
    {24, "D\x82lai d'attente du p\x82riph\x82rique \x82" "coul\x82"},
    {25, "D\x82" "faillance du p\x82riph\x82rique"},
    {27, "Attente papier"},
    {52, "Nom ou num\x82ro de fichier incorrect"},
    {53, "Fichier non trouv\x82"},
    {54, "Mode d'acc\x8As au fichier incorrect"},
    {55, "Fichier d\x82j\x85 ouvert"},
    {57, "Erreur d'entr\x82" "e/sortie sur p\x82riph\x82rique"},
    {63, "Num\x82ro d'enregistrement incorrect"},
    {64, "Nom de fichier incorrect"},
    {67, "Trop de fichiers"},
    {68, "P\x82riph\x82rique non disponible"},
    {70, "Acc\x8As refus\x82"},
    {71, "Disque non pr\x88t"},
    {72, "Disque d\x82" "fectueux"},
    {75, "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier"},
    {76, "Chemin d'acc\x8As introuvable"},
};

}  // namespace

ServiceError::ServiceError(int number, const char* file, int line)
    : Number(number), Segment(FileTag(file)), Offset(static_cast<std::uint16_t>(line)) {}

std::string_view ErrorMessage(int number) {
  for (const Message& m : kMessages)
    if (m.Number == number) return m.Text;
  // Numbers missing from the table, 0 included, end here.
  return "Erreur non imprimable";
}
