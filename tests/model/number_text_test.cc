/*
 * Checks how a line is cut into the parts of a number and how those parts become a value.
 * realTextOf and integerTextOf only split the text, keeping digits as typed, and valueOf turns
 * either result into a number. For reals the standard stream extraction is the reference: each
 * line goes both ways, through the parts and through `extracted`, and the two doubles must agree
 * bit for bit.
 */
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns what the stream stored without looking at its state, so lines out of range, such as
// 1e309, are compared too.
double extracted(const std::string& line) {
  double value = 0;
  std::istringstream(line) >> value;
  return value;
}

// Compares bytes because == holds 0.0 and -0.0 equal, and the sign of a zero must survive.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each part keeps its characters as typed: the fraction stays "50", the exponent "07" and the mark
// a capital E. Put together again, the parts give the line back.
TEST(RealTextTest, CutsALineIntoThePartsThatExtractionCollects) {
  RealText text = realTextOf(" \t-12.50E+07 m3");
  EXPECT_EQ(text.space, " \t");
  EXPECT_EQ(text.sign, "-");
  EXPECT_EQ(text.whole, "12");
  // A flag apart from the fraction, since a point may have no digits after it, as in "7.".
  EXPECT_TRUE(text.point);
  EXPECT_EQ(text.fraction, "50");
  EXPECT_EQ(text.exponentMark, 'E');
  EXPECT_EQ(text.exponentSign, "+");
  EXPECT_EQ(text.exponentDigits, "07");
  EXPECT_EQ(text.rest, " m3");
  // An exponent mark counts only after a digit; a second point ends it all.
  EXPECT_EQ(realTextOf(".e5").rest, "e5");
  EXPECT_EQ(realTextOf("1.2.3").rest, ".3");
  // No point can follow an exponent, so the number ends at 1e5.
  EXPECT_EQ(realTextOf("1e5.3").rest, ".3");
}

TEST(IntegerTextTest, CutsALineIntoSpaceSignDigitsAndRest) {
  IntegerText text = integerTextOf("  +0042kg");
  EXPECT_EQ(text.space, "  ");
  EXPECT_EQ(text.sign, "+");
  EXPECT_EQ(text.digits, "0042");
  EXPECT_EQ(text.rest, "kg");
  // Leading zeros do not make the number octal, where 0042 would be 34.
  EXPECT_EQ(valueOf(text), 42);
}

// Reals at the edges of the exact path, where digits or the power of ten
// no longer fit a double exactly, and reals that are hard to round: each
// must give the very double that extraction gives, sign of zero included.
TEST(RealValueTest, GivesTheBitsThatExtractionGivesOnTrickyReals) {
  // 9007199254740992 is 2 to the 53rd, and the next integer has no double of its own. 1e22 is the
  // largest power of ten that a double holds exactly, so 1e23 lies just past it; 0.1e23 reaches
  // 1e22 by way of its fraction. 4503599627370497.5 is halfway between two doubles and goes to the
  // even one, ending in 498. The last line lies about halfway between zero and the smallest double
  // above it.
  std::vector<std::string> lines{"0",
                                 "-0",
                                 "0.0",
                                 "-0.000",
                                 "0e22",
                                 "-0e23",
                                 "0e-400",
                                 "00000000000000000000001",
                                 "0.1",
                                 "0.2",
                                 "0.3",
                                 "-0.7",
                                 "1.5",
                                 "123.456",
                                 "999999",
                                 "1e6",
                                 "1.23457e+06",
                                 "9.99999e-05",
                                 "0.0001",
                                 "1e-05",
                                 "8.5e-5",
                                 "5e-324",
                                 "2.2250738585072014e-308",
                                 "1.7976931348623157e308",
                                 "1.7976931348623158e308",
                                 "4.9406564584124654e-324",
                                 "1e22",
                                 "1e23",
                                 "-1e22",
                                 "1e-22",
                                 "1e-23",
                                 "123456789012345",
                                 "1234567890123456",
                                 "12345678901234567",
                                 "999999999999999",
                                 "9999999999999999",
                                 "9007199254740992",
                                 "9007199254740993",
                                 "9007199254740993e-3",
                                 "900719925474099.3",
                                 "0.000000000000001",
                                 "1.000000000000001",
                                 "1.0000000000000001",
                                 "3.0517578125e-05",
                                 "2.5e-1",
                                 "7.",
                                 ".7",
                                 "123456.e-3",
                                 "1e0000",
                                 "1e00022",
                                 "1e+022",
                                 "1E-7",
                                 "4.35",
                                 "0.1e-21",
                                 "0.1e23",
                                 "100000000000000000000000",
                                 "1e15",
                                 "1e16",
                                 "5e-22",
                                 "5e-23",
                                 "2.675",
                                 "1.005",
                                 "6.02214076e23",
                                 "1.602176634e-19",
                                 "0.30000000000000004",
                                 "4503599627370497.5",
                                 "-123.456e-7x",
                                 "1e308",
                                 "1e309",
                                 "-1e309",
                                 "2.47032822920623272e-324"};
  // A line that differs does not stop the loop, so one run reports every such line.
  for (const std::string& line : lines) {
    double value = valueOf(realTextOf(line));
    EXPECT_TRUE(sameBits(value, extracted(line)))
        << '"' << line << "\" gives " << value << ", extraction " << extracted(line);
  }
}

}  // namespace
