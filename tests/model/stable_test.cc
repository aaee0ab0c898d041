#include "model/stable.h"

#include <gtest/gtest.h>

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

}  // namespace
