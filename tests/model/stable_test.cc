/*
 * Checks the two texts a stable gives: the description, which labels each value and adds its unit,
 * and the stored record, which puts the water and food capacities ahead of the name, the
 * description and the general capacity.
 */
#include "model/stable.h"

#include <gtest/gtest.h>

#include "model/record_check.h"

namespace {

TEST(StableTest, DescribesCapacitiesInKilogramsWithNoBlankBeforeTheUnit) {
  Stable stable("North barn", "Two boxes by the river", 4, 120, 80);
  EXPECT_EQ(stable.toString(),
            "Type: Stable\n"
            "Name: North barn\n"
            "Description: Two boxes by the river\n"
            "Capacity: 4\n"
            "Water Capacity: 120kg.\n"
            "Food Capacity: 80kg.");
}

TEST(StableTest, KeepsZeroAndNegativeCapacities) {
  Stable stable("", "", 0, 0, -5);
  EXPECT_EQ(stable.toString(),
            "Type: Stable\nName: \nDescription: \nCapacity: 0\n"
            "Water Capacity: 0kg.\nFood Capacity: -5kg.");
}

TEST(StableTest, SavesItsSixLineRecordAndLoadsItBack) {
  expectRecord(Stable("Old barn", "Stalls for the ponies", 6, 400, 250),
               "STABLE\n400\n250\nOld barn\nStalls for the ponies\n6\n");
}

TEST(StableTest, WritesNegativeNumbersAndBlanksUnchanged) {
  // The blanks around the name and the empty description keep their places, so the record still
  // has its six lines.
  expectRecord(Stable(" a ", "", -1, -2147483647, 0), "STABLE\n-2147483647\n0\n a \n\n-1\n");
}

}  // namespace
