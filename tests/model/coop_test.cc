#include "model/coop.h"

#include <gtest/gtest.h>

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

}  // namespace
