#include "model/kennel.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(KennelTest, DescribesBothYesNoFieldsInWords) {
  Kennel kennel("North kennel", "Two dogs, heated floor", 2, false, true);
  EXPECT_EQ(kennel.toString(),
            "Type: Kennel\n"
            "Name: North kennel\n"
            "Description: Two dogs, heated floor\n"
            "Capacity: 2\n"
            "With water station: No\n"
            "With Poop Dispenser: Yes");
}

TEST(KennelTest, DefaultHasNeither) {
  EXPECT_EQ(Kennel().toString(),
            "Type: Kennel\nName: \nDescription: \nCapacity: 0\n"
            "With water station: No\nWith Poop Dispenser: No");
}

TEST(KennelTest, SavesItsSixLineRecordAndLoadsItBack) {
  Kennel saved = Kennel("North kennel", "Two dogs, heated floor", 2, true, false);
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), "KENNEL\nyes\nno\nNorth kennel\nTwo dogs, heated floor\n2\n");

  std::istringstream in(out.str());
  std::string tag;
  std::getline(in, tag);
  Kennel loaded;
  loaded.load(in);
  EXPECT_EQ(loaded.toString(), saved.toString());
  EXPECT_TRUE(in) << "the record reads without reaching past its end";
}

TEST(KennelTest, WritesEachYesNoFieldAsALowerCaseWord) {
  Kennel saved = Kennel("", "", 0, false, true);
  std::ostringstream out;
  saved.save(out);
  EXPECT_EQ(out.str(), "KENNEL\nno\nyes\n\n\n0\n");
}

}  // namespace
