#include "model/wording.h"

#include <gtest/gtest.h>

namespace {

// The singular for one alone; zero takes the plural, as English does.
TEST(CountedTest, OneTakesTheSingularEveryOtherCountThePlural) {
  EXPECT_EQ(counted(1, "home", "homes"), "1 home");
  EXPECT_EQ(counted(0, "home", "homes"), "0 homes");
  EXPECT_EQ(counted(12, "other name", "other names"), "12 other names");
}

}  // namespace
