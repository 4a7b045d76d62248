#pragma once
// Loading a fixture inside a GoogleTest test: the test fails when the reader
// refuses it.
#include <gtest/gtest.h>

#include "support/FabriqueBmp.h"

inline void Charger(TFichierBitmap& bitmap, const DescriptionBmp& description) {
  ChargerDescription(bitmap, description);
  ASSERT_TRUE(bitmap.FCharge);
}
