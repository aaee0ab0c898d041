/*
 * Checks the text forms of single fields: numbers read from the start of a line, doubles and
 * yes/no written out, lines taken from a stream, and strings joined. Tables pin the results for
 * chosen lines, and two further tests compare parseInt, parseDouble and formatDouble with the
 * standard stream operators, which serve as the reference. nextLineOf leaves the end of input to
 * be seen in the stream's state.
 */
#include "model/field_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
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

// Reading stops at the first character that cannot continue the integer, so 3.9 gives 3 and 0x1A
// gives 0, the digit before the x. A sign must touch its digits, so "- 4" gives 0. A number out of
// range gives the nearest limit: 2147483648 gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseIntTest,
    testing::Values(IntCase{"42", 42}, IntCase{"  -7", -7}, IntCase{"+5", 5}, IntCase{"12abc", 12},
                    IntCase{"3.9", 3}, IntCase{"0x1A", 0}, IntCase{"1 2", 1}, IntCase{"\t 8 ", 8},
                    IntCase{"", 0}, IntCase{"   ", 0}, IntCase{"word", 0}, IntCase{"-", 0},
                    IntCase{"- 4", 0}, IntCase{"2147483647", std::numeric_limits<int32_t>::max()},
                    IntCase{"-2147483648", std::numeric_limits<int32_t>::min()},
                    IntCase{"2147483648", std::numeric_limits<int32_t>::max()},
                    IntCase{"-99999999999999999999", std::numeric_limits<int32_t>::min()}));

// Where parseInt finds no integer, its 0 is no number that was typed.
TEST(BeginsWithIntegerTest, TellsALineWithoutAnIntegerFromOneThatIsZero) {
  for (const char* line : {"0", "42", "  -7", "+5", "12abc", "0x1A", "\t 8 "}) {
    EXPECT_TRUE(beginsWithInteger(line)) << '"' << line << '"';
  }
  // .5 has no integer at its start, though parseDouble reads it as 0.5.
  for (const char* line : {"", "   ", "list", "-", "- 4", ".5", "x1"}) {
    EXPECT_FALSE(beginsWithInteger(line)) << '"' << line << '"';
  }
}

struct DoubleCase {
  std::string line;
  double expected;
  friend void PrintTo(const DoubleCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
};

class ParseDoubleTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(ParseDoubleTest, ReadsTheNumberAtTheStartOfTheLine) {
  EXPECT_EQ(parseDouble(GetParam().line), GetParam().expected) << '"' << GetParam().line << '"';
}

// 1e gives 0, not 1: an exponent mark without digits spoils the whole number, while the comma in
// 2,5 merely ends it. Overflow gives the largest finite double of that sign, not infinity.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseDoubleTest,
    testing::Values(DoubleCase{"2.5", 2.5}, DoubleCase{"7", 7.0}, DoubleCase{"1e2", 100.0},
                    DoubleCase{"2,5", 2.0}, DoubleCase{" -0.75 m3", -0.75}, DoubleCase{".5", 0.5},
                    DoubleCase{"", 0.0}, DoubleCase{"abc", 0.0}, DoubleCase{"1e", 0.0},
                    DoubleCase{"1e999", std::numeric_limits<double>::max()},
                    DoubleCase{"-1e999", -std::numeric_limits<double>::max()}));

// What formatted extraction from a stream on the line gives, for comparison.
template <typename Number>
Number extracted(const std::string& line) {
  // On an empty or blank line the stream fails before it tries to read a number and leaves the
  // variable untouched, so the 0 must be set here.
  Number value = 0;
  std::istringstream(line) >> value;
  return value;
}

TEST(ParseAgreesWithStreamTest, OnLinesAtTheEdgesOfTheNumberSyntax) {
  std::vector<std::string> lines{"1e+",
                                 "1e-",
                                 "1e5.3",
                                 "+.5",
                                 "-.e1",
                                 ".e1",
                                 "e5",
                                 "00012",
                                 "1.2.3",
                                 " \t-0",
                                 "5e-400",
                                 "1e308",
                                 "1.8e308",
                                 "-1.8e308",
                                 "0x1p3",
                                 "inf",
                                 "nan",
                                 "1E2",
                                 "+-1",
                                 "--1",
                                 "1e+07x",
                                 "\v\f\r 3",
                                 "4294967296",
                                 "-2147483649",
                                 "9223372036854775808",
                                 "0.000001",
                                 ". 5",
                                 "1 e5",
                                 "12345678901234567890123",
                                 "\xff"
                                 "7",
                                 "7\xff"};
  // Numbers beyond the range of a double, with and without a bare exponent
  // mark after them: the fuzzer once found the first of these read wrongly.
  std::string manyDigits(400, '3');
  for (const char* end : {"e", "", "e+", "e-2", "x"}) {
    lines.push_back(manyDigits + end);
    lines.push_back("-" + manyDigits + end);
    // 1e-401 before the ending is added, which is below the smallest double above zero.
    lines.push_back("0." + std::string(400, '0') + "1" + end);
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(parseInt(line), extracted<int32_t>(line)) << '"' << line << '"';
    double expected = extracted<double>(line);
    EXPECT_EQ(parseDouble(line), expected) << '"' << line << '"';
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost minus sign, as on the line that
    // ends in -0.
    EXPECT_EQ(std::signbit(parseDouble(line)), std::signbit(expected)) << '"' << line << '"';
  }
}

TEST(FormatDoubleTest, WritesWhatAStreamWithDefaultSettingsWrites) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // A stream writes six significant digits by default, and some values sit where that changes the
  // form: 999999.4 gives 999999 but 999999.5 rounds up to 1e+06, and 0.0001 stays as it is while
  // 0.00001 becomes 1e-05.
  std::vector<double> values{0.0,
                             -0.0,
                             2.5,
                             100.0,
                             0.75,
                             3.14159265,
                             123.4567,
                             1e6,
                             999999.5,
                             999999.4,
                             0.0001,
                             0.00001,
                             1e-5 * 0.99999,
                             1e300,
                             -2.5e6,
                             5e-324,
                             1.7976931348623157e308};
  for (int i = 0; i < 10000; ++i) {
    // Random bits, not random numbers, spread the values over all exponents and both signs, and
    // may give infinities and NaNs. Comparing texts works for a NaN too, which does not equal
    // itself.
    uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  for (double value : values) {
    std::ostringstream stream;
    stream << value;
    EXPECT_EQ(formatDouble(value), stream.str());
  }
}

TEST(YesNoTest, ListingCapitalisesAndTheSaveFileDoesNot) {
  EXPECT_STREQ(listingYesNo(true), "Yes");
  EXPECT_STREQ(listingYesNo(false), "No");
  EXPECT_STREQ(savedYesNo(true), "yes");
  EXPECT_STREQ(savedYesNo(false), "no");
}

TEST(YesNoTest, OnlyTheExactWordYesReadsAsTrue) {
  EXPECT_TRUE(parseSavedYesNo("yes"));
  for (const char* line : {"no", "Yes", "YES", "yes ", " yes", "y", "1", ""}) {
    EXPECT_FALSE(parseSavedYesNo(line)) << '"' << line << '"';
  }
}

TEST(NextLineOfTest, GivesEachLineWhole) {
  std::istringstream in(" one \n\ntwo\r\nlast");
  std::vector<std::string> lines;
  // Four reads for three line feeds: the last line has none, and reaching the end after some
  // characters does not count as a failure.
  for (int read = 0; read < 4; ++read) {
    lines.push_back(nextLineOf(in));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{" one ", "", "two\r", "last"}));
  EXPECT_FALSE(in.fail());
}

TEST(NextLineOfTest, PastTheEndGivesAnEmptyLineAndLeavesTheStreamFailed) {
  // The empty text alone could also be a blank line; only the failed stream tells the two apart.
  std::istringstream in("");
  EXPECT_EQ(nextLineOf(in), "");
  EXPECT_TRUE(in.fail());
}

}  // namespace

namespace {

TEST(JoinedTest, JoinsThePartsAndLeavesTheRoomThatSurroundingFillsInPlace) {
  std::string middle(40, 'm');
  std::string text = joined({"Name: ", middle, "\n"}, 30);
  EXPECT_EQ(text, "Name: " + middle + "\n");
  const char* buffer = text.data();
  // The text has 6 + 40 + 1 = 47 characters, and surrounding it adds 8 + 5 + 3 = 16, within the 30
  // asked for above. Moving it in hands over its buffer, so the unchanged address checked below
  // shows that nothing was reallocated.
  text = surrounded(std::move(text), "Type: x\n", {"tail ", "end"});
  EXPECT_EQ(text, "Type: x\nName: " + middle + "\ntail end");
  EXPECT_EQ(text.data(), buffer);
}

}  // namespace
