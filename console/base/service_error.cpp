/*
 * Builds the numbered failures that the services throw and finds the text for a number.
 * Constructing an error reduces its raise site to two 16-bit values, while the text is looked up
 * separately by number, so throwing never touches the message table.
 */
#include "console/base/service_error.h"

#include "console/base/failure_numbers.h"

namespace {

// A stable 16-bit tag for a source file name (FNV-1a folded).
std::uint16_t FileTag(const char* name) {
  std::uint32_t hash = 2166136261u;
  // The cast keeps bytes from 128 up from sign-extending where char is signed, which would change
  // the tag; the product wraps modulo 2^32.
  for (const char* p = name; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  // XORs the high half into the low one: 0x12345678 gives 0x5678 ^ 0x1234 = 0x444C.
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

// A literal below is split where a hex digit letter follows an escape, which would otherwise
// absorb it.
struct Message {
  int Number;
  std::string_view Text;
};

// Accented letters are code page 850 bytes: \x82 e-acute, \x85 a-grave,
// \x88 e-circumflex, \x8A e-grave, \x8C i-circumflex.
// clang-format off: a table, laid out as one
constexpr Message kMessages[] = {
    {Failure::kIllegalFunctionCall, "Appel de fonction interdit"},
    {Failure::kOutOfMemory, "M\x82moire insuffisante"},
    {Failure::kOutOfStringSpace, "Espace pour cha\x8Cnes satur\x82"},
    {Failure::kDeviceTimeout,
     "D\x82lai d'attente du p\x82riph\x82rique \x82"
     "coul\x82"},
    {Failure::kDeviceFault,
     "D\x82"
     "faillance du p\x82riph\x82rique"},
    {Failure::kOutOfPaper, "Attente papier"},
    {Failure::kBadFileNameOrNumber, "Nom ou num\x82ro de fichier incorrect"},
    {Failure::kFileNotFound, "Fichier non trouv\x82"},
    {Failure::kBadFileMode, "Mode d'acc\x8As au fichier incorrect"},
    {Failure::kFileAlreadyOpen, "Fichier d\x82j\x85 ouvert"},
    {Failure::kDeviceIoError,
     "Erreur d'entr\x82"
     "e/sortie sur p\x82riph\x82rique"},
    {Failure::kBadRecordNumber, "Num\x82ro d'enregistrement incorrect"},
    {Failure::kBadFileName, "Nom de fichier incorrect"},
    {Failure::kTooManyFiles, "Trop de fichiers"},
    {Failure::kDeviceUnavailable, "P\x82riph\x82rique non disponible"},
    {Failure::kPermissionDenied, "Acc\x8As refus\x82"},
    {Failure::kDiskNotReady, "Disque non pr\x88t"},
    {Failure::kDiskMediaError,
     "Disque d\x82"
     "fectueux"},
    {Failure::kPathFileAccessError, "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier"},
    {Failure::kPathNotFound, "Chemin d'acc\x8As introuvable"},
};
// clang-format on

}  // namespace

// Lines beyond 65535 wrap: 65537 is kept as 1.
ServiceError::ServiceError(int number, const char* file, int line)
    : Number(number), Segment(FileTag(file)), Offset(static_cast<std::uint16_t>(line)) {}

std::string_view ErrorMessage(int number) {
  for (const Message& m : kMessages)
    if (m.Number == number) return m.Text;
  // Numbers without a row, such as kUnexpected (51), end here.
  return "Erreur non imprimable";
}
