#pragma once
// The numbers of the failures that the console and file services raise
// (ServiceError), each with the message it is shown by where it is shown
// at all (ErrorMessage).

namespace Failure {
inline constexpr int kIllegalFunctionCall = 5;  // Appel de fonction interdit
inline constexpr int kOutOfMemory = 7;          // Mémoire insuffisante
inline constexpr int kOutOfStringSpace = 14;    // Espace pour chaînes saturé
inline constexpr int kDeviceTimeout = 24;       // Délai d'attente du périphérique écoulé
inline constexpr int kDeviceFault = 25;         // Défaillance du périphérique
inline constexpr int kOutOfPaper = 27;          // Attente papier
// A failure that is none of the services' own (a fault of the program
// itself): it has no message.
inline constexpr int kUnexpected = 51;
inline constexpr int kBadFileNameOrNumber = 52;  // Nom ou numéro de fichier incorrect
inline constexpr int kFileNotFound = 53;         // Fichier non trouvé
inline constexpr int kBadFileMode = 54;          // Mode d'accès au fichier incorrect
inline constexpr int kFileAlreadyOpen = 55;      // Fichier déjà ouvert
inline constexpr int kDeviceIoError = 57;        // Erreur d'entrée/sortie sur périphérique
inline constexpr int kBadRecordNumber = 63;      // Numéro d'enregistrement incorrect
inline constexpr int kBadFileName = 64;          // Nom de fichier incorrect
inline constexpr int kTooManyFiles = 67;         // Trop de fichiers
inline constexpr int kDeviceUnavailable = 68;    // Périphérique non disponible
inline constexpr int kPermissionDenied = 70;     // Accès refusé
inline constexpr int kDiskNotReady = 71;         // Disque non prêt
inline constexpr int kDiskMediaError = 72;       // Disque défectueux
inline constexpr int kPathFileAccessError = 75;  // Erreur de chemin d'accès/d'accès au fichier
inline constexpr int kPathNotFound = 76;         // Chemin d'accès introuvable
}  // namespace Failure
