/*
 * Checks the text an acquarium gives as a six-line listing and as a six-line record. The listing
 * tests compare the whole text, so a changed label, unit or line order fails them. The record
 * tests pass a home and its expected text to expectRecord, which saves the home, loads the text
 * into a default acquarium and compares the two listings.
 */
#include "model/acquarium.h"

#include <gtest/gtest.h>

#include "model/record_check.h"

#include <ostream>
#include <string>

namespace {

TEST(AcquariumTest, DescribesVolumeInCubicMetersAndOzonizerInWords) {
  Acquarium acquarium("Reef tank", "Salt water", 30, 2.5, true);
  EXPECT_EQ(acquarium.toString(),
            "Type: Acquarium\n"
            "Name: Reef tank\n"
            "Description: Salt water\n"
            "Capacity: 30\n"
            "Water Volume: 2.5 cubic meters\n"
            "With Ozonizer: Yes");
}

struct VolumeCase {
  double volume;
  std::string shown;
  friend void PrintTo(const VolumeCase& c, std::ostream* os) { *os << '"' << c.shown << '"'; }
};

class AcquariumVolumeTest : public testing::TestWithParam<VolumeCase> {};

// Real numbers show at most six significant digits, switching to exponent
// notation for very large and very small values.
TEST_P(AcquariumVolumeTest, ShowsSixSignificantDigits) {
  Acquarium acquarium("", "", 0, GetParam().volume, false);
  EXPECT_EQ(acquarium.toString(),
            "Type: Acquarium\nName: \nDescription: \nCapacity: 0\n"
            "Water Volume: " +
                GetParam().shown + " cubic meters\nWith Ozonizer: No");
}

// 123.4567 has seven significant digits and is rounded to 123.457. 999999.5 rounds up to 1000000,
// which no longer fits in six digits and so shows as 1e+06. At the small end 0.0001 still has the
// fixed form, while 0.00001 turns into 1e-05.
INSTANTIATE_TEST_SUITE_P(Volumes, AcquariumVolumeTest,
                         testing::Values(VolumeCase{123.4567, "123.457"}, VolumeCase{100.0, "100"},
                                         VolumeCase{0.0, "0"}, VolumeCase{1e6, "1e+06"},
                                         VolumeCase{0.00001, "1e-05"},
                                         VolumeCase{999999.5, "1e+06"},
                                         VolumeCase{-0.0001, "-0.0001"}));

TEST(AcquariumTest, SavesItsSixLineRecordAndLoadsItBack) {
  expectRecord(Acquarium("Reef tank", "Salt water", 40, 123.457, true),
               "ACQUARIUM\n123.457\nyes\nReef tank\nSalt water\n40\n");
}

TEST(AcquariumTest, WritesAWholeVolumeWithoutADecimalPoint) {
  expectRecord(Acquarium("", "", 0, 2.0, false), "ACQUARIUM\n2\nno\n\n\n0\n");
}

}  // namespace
