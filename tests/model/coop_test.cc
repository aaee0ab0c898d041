/*
 * Checks a coop's listing and its record, with different numbers for capacity, divisions and
 * chickens, so that two swapped fields show in the text.
 */
#include "model/coop.h"

#include <gtest/gtest.h>

#include "model/record_check.h"

namespace {

TEST(CoopTest, DescribesDivisionsAndChickensWithoutUnits) {
  Coop coop("Hen house", "Behind the barn", 12, 3, 4);
  EXPECT_EQ(coop.toString(),
            "Type: Coop\n"
            "Name: Hen house\n"
            "Description: Behind the barn\n"
            "Capacity: 12\n"
            "Number of Divisions: 3\n"
            "Chickens per Division: 4");
}

TEST(CoopTest, SavesItsSixLineRecordAndLoadsItBack) {
  // The record puts divisions and chickens before the name, while the listing puts them last.
  expectRecord(Coop("Hen house", "Behind the barn", 12, 3, 4),
               "COOP\n3\n4\nHen house\nBehind the barn\n12\n");
}

}  // namespace
