#include "model/web.h"

#include <gtest/gtest.h>

#include <sstream>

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
  Web saved = Web("Corner", "Above the door", 1, 2.5e+06, 0.1);
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), "WEB\n2.5e+06\n0.1\nCorner\nAbove the door\n1\n");

  std::istringstream in(out.str());
  std::string tag;
  std::getline(in, tag);
  Web loaded;
  loaded.load(in);
  EXPECT_EQ(loaded.toString(), saved.toString());
  EXPECT_TRUE(in) << "the record reads without reaching past its end";
}

}  // namespace
