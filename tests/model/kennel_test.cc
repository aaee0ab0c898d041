/*
 * Checks a kennel's listing and its record, which spell the two yes/no fields differently:
 * capitalised in the listing, lower-case in the record.
 */
#include "model/kennel.h"

#include <gtest/gtest.h>

#include "model/record_check.h"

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
  // The two flags differ, so a save or load that swapped them would fail.
  expectRecord(Kennel("North kennel", "Two dogs, heated floor", 2, true, false),
               "KENNEL\nyes\nno\nNorth kennel\nTwo dogs, heated floor\n2\n");
}

TEST(KennelTest, WritesEachYesNoFieldAsALowerCaseWord) {
  // The flags are the reverse of those in the test before, so between them the two tests save each
  // field once as yes and once as no.
  expectRecord(Kennel("", "", 0, false, true), "KENNEL\nno\nyes\n\n\n0\n");
}

}  // namespace
