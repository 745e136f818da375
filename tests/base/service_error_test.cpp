#include "console/base/service_error.h"

#include <gtest/gtest.h>

TEST(ServiceErrorTest, MessagesAreCodePage850Bytes) {
  EXPECT_EQ(ErrorMessage(7), "M\x82moire insuffisante");
  EXPECT_EQ(ErrorMessage(5), "Appel de fonction interdit");
  EXPECT_EQ(ErrorMessage(24),
            "D\x82lai d'attente du p\x82riph\x82rique \x82"
            "coul\x82");
  EXPECT_EQ(ErrorMessage(1), "Erreur non imprimable");
  EXPECT_EQ(ErrorMessage(255), "Erreur non imprimable");
}

TEST(ServiceErrorTest, RecordsWhereItWasRaised) {
  ServiceError first(64);
  ServiceError second(64);
  EXPECT_EQ(first.Number, 64);
  EXPECT_EQ(first.Segment, second.Segment);
  EXPECT_NE(first.Offset, second.Offset);
}

// The place is taken from the raising file's name relative to the source
// root, so a given failure reports the same place from every checkout,
// wherever it lies.
TEST(ServiceErrorTest, PlaceDoesNotDependOnTheSourceFolder) {
  const ServiceError raised(64);
  const ServiceError fromTheRoot(64, "tests/base/service_error_test.cpp", raised.Offset);
  EXPECT_EQ(raised.Segment, fromTheRoot.Segment);
}

// Every number's message, byte for byte in code page 850 (130 e acute, 133
// a grave, 136 e circumflex, 138 e grave, 140 i circumflex), and the text
// of numbers without one.
TEST(ServiceErrorTest, EveryMessageOfTheTable) {
  const std::pair<int, std::string_view> messages[] = {
      {5, "Appel de fonction interdit"},
      {7, "M\x82moire insuffisante"},
      {14, "Espace pour cha\x8Cnes satur\x82"},
      {24,
       "D\x82lai d'attente du p\x82riph\x82rique \x82"
       "coul\x82"},
      {25,
       "D\x82"
       "faillance du p\x82riph\x82rique"},
      {27, "Attente papier"},
      {52, "Nom ou num\x82ro de fichier incorrect"},
      {53, "Fichier non trouv\x82"},
      {54, "Mode d'acc\x8As au fichier incorrect"},
      {55, "Fichier d\x82j\x85 ouvert"},
      {57,
       "Erreur d'entr\x82"
       "e/sortie sur p\x82riph\x82rique"},
      {63, "Num\x82ro d'enregistrement incorrect"},
      {64, "Nom de fichier incorrect"},
      {67, "Trop de fichiers"},
      {68, "P\x82riph\x82rique non disponible"},
      {70, "Acc\x8As refus\x82"},
      {71, "Disque non pr\x88t"},
      {72,
       "Disque d\x82"
       "fectueux"},
      {75, "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier"},
      {76, "Chemin d'acc\x8As introuvable"},
  };
  for (const auto& [number, text] : messages) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ErrorMessage(number), text);
  }
  // Numbers next to those of the table, and the ends of the range.
  for (int number : {1, 4, 6, 8, 13, 15, 23, 26, 28, 51, 56, 58, 62, 65, 66, 69, 73, 74, 77, 255}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ErrorMessage(number), "Erreur non imprimable");
  }
}
