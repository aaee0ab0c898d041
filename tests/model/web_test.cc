/*
 * Checks a web's description, where the area has a unit and the radius has none, and its stored
 * record, where these two numbers come before the name.
 */
#include "model/web.h"

#include <gtest/gtest.h>

#include "model/record_check.h"

namespace {

TEST(WebTest, DescribesAreaInSquareMetersAndRadiusWithoutUnit) {
  Web web("Corner", "Above the door", 1, 0.75, 0.5);
  EXPECT_EQ(web.toString(),
            "Type: Web\n"
            "Name: Corner\n"
            "Description: Above the door\n"
            "Capacity: 1\n"
            "Space Area: 0.75 square meters\n"
            "Radius: 0.5");
}

TEST(WebTest, DefaultShowsZeros) {
  EXPECT_EQ(Web().toString(),
            "Type: Web\nName: \nDescription: \nCapacity: 0\n"
            "Space Area: 0 square meters\nRadius: 0");
}

TEST(WebTest, KeepsNegativeRadiusAndRoundsToSixDigits) {
  Web web("", "", 0, 2.3456789e6, -3.14159265);
  EXPECT_EQ(web.toString(),
            "Type: Web\nName: \nDescription: \nCapacity: 0\n"
            "Space Area: 2.34568e+06 square meters\nRadius: -3.14159");
}

TEST(WebTest, SavesItsSixLineRecordAndLoadsItBack) {
  expectRecord(Web("Corner", "Above the door", 1, 2.5e+06, 0.1),
               "WEB\n2.5e+06\n0.1\nCorner\nAbove the door\n1\n");
}

}  // namespace
