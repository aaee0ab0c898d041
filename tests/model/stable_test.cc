#include "model/stable.h"

#include <gtest/gtest.h>

#include <sstream>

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
  Stable saved = Stable("Old barn", "Stalls for the ponies", 6, 400, 250);
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), "STABLE\n400\n250\nOld barn\nStalls for the ponies\n6\n");

  std::istringstream in(out.str());
  std::string tag;
  std::getline(in, tag);
  Stable loaded;
  loaded.load(in);
  EXPECT_EQ(loaded.toString(), saved.toString());
  EXPECT_TRUE(in) << "the record reads without reaching past its end";
}

TEST(StableTest, WritesNegativeNumbersAndBlanksUnchanged) {
  Stable saved = Stable(" a ", "", -1, -2147483647, 0);
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), "STABLE\n-2147483647\n0\n a \n\n-1\n");
}

}  // namespace
