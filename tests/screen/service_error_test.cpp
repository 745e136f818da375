#include "console/screen/service_error.h"

#include <gtest/gtest.h>

TEST(ServiceErrorTest, MessagesAreCodePage850Bytes) {
  EXPECT_EQ(ErrorMessage(7), "M\x82moire insuffisante");
  EXPECT_EQ(ErrorMessage(5), "Appel de fonction interdit");
  EXPECT_EQ(ErrorMessage(24), "D\x82lai d'attente du p\x82riph\x82rique \x82" "coul\x82");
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
  const ServiceError fromTheRoot(64, "tests/screen/service_error_test.cpp", raised.Offset);
  EXPECT_EQ(raised.Segment, fromTheRoot.Segment);
}
