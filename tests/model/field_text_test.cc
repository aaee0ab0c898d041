#include "model/field_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct IntCase {
  std::string line;
  int32_t expected;
  friend void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
};

class ParseIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(ParseIntTest, ReadsTheNumberAtTheStartOfTheLine) {
  EXPECT_EQ(parseInt(GetParam().line), GetParam().expected) << '"' << GetParam().line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseIntTest,
    testing::Values(IntCase{"42", 42}, IntCase{"  -7", -7}, IntCase{"+5", 5}, IntCase{"12abc", 12},
                    IntCase{"3.9", 3}, IntCase{"0x1A", 0}, IntCase{"1 2", 1}, IntCase{"\t 8 ", 8},
                    IntCase{"", 0}, IntCase{"   ", 0}, IntCase{"word", 0}, IntCase{"-", 0},
                    IntCase{"- 4", 0}, IntCase{"2147483647", std::numeric_limits<int32_t>::max()},
                    IntCase{"-2147483648", std::numeric_limits<int32_t>::min()},
                    IntCase{"2147483648", std::numeric_limits<int32_t>::max()},
                    IntCase{"-99999999999999999999", std::numeric_limits<int32_t>::min()}));

struct DoubleCase {
  std::string line;
  double expected;
  friend void PrintTo(const DoubleCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
};

class ParseDoubleTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(ParseDoubleTest, ReadsTheNumberAtTheStartOfTheLine) {
  EXPECT_EQ(parseDouble(GetParam().line), GetParam().expected) << '"' << GetParam().line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseDoubleTest,
    testing::Values(DoubleCase{"2.5", 2.5}, DoubleCase{"7", 7.0}, DoubleCase{"1e2", 100.0},
                    DoubleCase{"2,5", 2.0}, DoubleCase{" -0.75 m3", -0.75}, DoubleCase{".5", 0.5},
                    DoubleCase{"", 0.0}, DoubleCase{"abc", 0.0}, DoubleCase{"1e", 0.0},
                    DoubleCase{"1e999", std::numeric_limits<double>::max()},
                    DoubleCase{"-1e999", -std::numeric_limits<double>::max()}));

TEST(YesNoTest, ListingCapitalisesAndTheSaveFileDoesNot) {
  EXPECT_EQ(listingYesNo(true), "Yes");
  EXPECT_EQ(listingYesNo(false), "No");
  EXPECT_EQ(savedYesNo(true), "yes");
  EXPECT_EQ(savedYesNo(false), "no");
}

TEST(YesNoTest, OnlyTheExactWordYesReadsAsTrue) {
  EXPECT_TRUE(parseSavedYesNo("yes"));
  for (const char* line : {"no", "Yes", "YES", "yes ", " yes", "y", "1", ""}) {
    EXPECT_FALSE(parseSavedYesNo(line)) << '"' << line << '"';
  }
}

TEST(ReadSavedLineTest, DropsTheCarriageReturnOfACrLfLineEnd) {
  std::istringstream in("one\r\n\r\ntwo\r\r\n three \nlast");
  std::string line;
  std::vector<std::string> lines;
  while (readSavedLine(in, line)) {
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two\r", " three ", "last"}));
  EXPECT_EQ(line, "last") << "a failed read leaves the line as it was";
}

}  // namespace
