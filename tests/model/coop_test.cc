#include "model/coop.h"

#include <gtest/gtest.h>

#include <sstream>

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
  Coop saved = Coop("Hen house", "Behind the barn", 12, 3, 4);
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), "COOP\n3\n4\nHen house\nBehind the barn\n12\n");

  std::istringstream in(out.str());
  std::string tag;
  std::getline(in, tag);
  Coop loaded;
  loaded.load(in);
  EXPECT_EQ(loaded.toString(), saved.toString());
  EXPECT_TRUE(in) << "the record reads without reaching past its end";
}

}  // namespace
