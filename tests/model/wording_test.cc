#include "model/wording.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The singular for one alone; zero takes the plural, as English does.
TEST(CountedTest, OneTakesTheSingularEveryOtherCountThePlural) {
  EXPECT_EQ(counted(1, "home", "homes"), "1 home");
  EXPECT_EQ(counted(0, "home", "homes"), "0 homes");
  EXPECT_EQ(counted(12, "other name", "other names"), "12 other names");
}

// A text as typed, its controls as \xHH, a long one cut with its length.
TEST(InQuotesTest, QuotesTheTextWithItsControlsEscapedAndCutsALongOne) {
  EXPECT_EQ(inQuotes("list"), "\"list\"");
  EXPECT_EQ(inQuotes(""), "\"\"");
  EXPECT_EQ(inQuotes("Zo\xc3\xab\x1b[2J\xc2\x9b"), "\"Zo\xc3\xab\\x1b[2J\\xc2\\x9b\"");
  EXPECT_EQ(inQuotes(std::string(61, 'a')),
            "\"" + std::string(60, 'a') + "\"... (cut; the line has 61 bytes)");
}

}  // namespace
