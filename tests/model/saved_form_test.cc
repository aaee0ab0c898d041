/*
 * Checks the functions that tell from a line alone whether saving its value again gives the same
 * line, and the readers that report this through a flag. Tables state the answer for chosen lines,
 * and the same lines are then compared with parsing and formatting the value. The integer and
 * yes/no checks must be exact, while the check on reals may refuse a line that would come back
 * unchanged but must not accept one that would not. The last tests follow the flag through single
 * fields and the result of loading whole records.
 */
#include "model/saved_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/field_text.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

// A line, and whether each check accepts it.
struct LineCase {
  std::string line;
  bool savedInt;
  // False means only that the line is not certain to come back the same, not that it would change.
  bool surelySavedReal;
  bool savedYesNo;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }
};

class SavedFormTest : public testing::TestWithParam<LineCase> {};

TEST_P(SavedFormTest, AcceptsALineOnlyAsTheSaveWouldWriteIt) {
  const std::string& line = GetParam().line;
  EXPECT_EQ(isSavedInt(line), GetParam().savedInt);
  EXPECT_EQ(isSurelySavedReal(line), GetParam().surelySavedReal);
  EXPECT_EQ(isSavedYesNo(line), GetParam().savedYesNo);
}

// The checks agree with the compares that they spare; a real that is not
// accepted is left to the compare.
TEST_P(SavedFormTest, AgreesWithFormattingTheValueAgain) {
  const std::string& line = GetParam().line;
  // Exact both ways: -0 parses to 0 and 2147483648 is cut to 2147483647, so neither is written
  // back as it was read, and both must be refused.
  EXPECT_EQ(isSavedInt(line), std::to_string(parseInt(line)) == line);
  if (isSurelySavedReal(line)) {
    EXPECT_EQ(formatDouble(parseDouble(line)), line);
  }
  // Any line other than yes parses as false and is written as no, so only the two exact words come
  // back unchanged.
  EXPECT_EQ(isSavedYesNo(line), savedYesNo(parseSavedYesNo(line)) == line);
}

// The same line can be right for one type and wrong for the other. -0 is refused as an integer but
// accepted as a real, since a double keeps the sign of its zero. 1000000 is accepted as an
// integer, but as a real it has seven digits and is written 1e+06.
INSTANTIATE_TEST_SUITE_P(
    Integers, SavedFormTest,
    testing::Values(LineCase{"7", true, true, false}, LineCase{"-7", true, true, false},
                    LineCase{"0", true, true, false}, LineCase{"-0", false, true, false},
                    LineCase{"+7", false, false, false}, LineCase{"007", false, false, false},
                    LineCase{" 7", false, false, false}, LineCase{"7 ", false, false, false},
                    LineCase{"7kg", false, false, false}, LineCase{"", false, false, false},
                    LineCase{"-", false, false, false}, LineCase{"2147483647", true, false, false},
                    LineCase{"2147483648", false, false, false},
                    LineCase{"-2147483648", true, false, false},
                    LineCase{"-2147483649", false, false, false},
                    LineCase{"99999999999", false, false, false},
                    LineCase{"1000000", true, false, false}));

// Leading zeros do not count as significant digits: 0.000123456 has six and is accepted, while
// 0.0001234567 has seven and is refused. Formatting drops zeros at the end, so 2.50 would come
// back as 2.5, and it writes 0.00001 as 1e-05.
INSTANTIATE_TEST_SUITE_P(
    FixedReals, SavedFormTest,
    testing::Values(LineCase{"2.5", false, true, false}, LineCase{"-0.75", false, true, false},
                    LineCase{"123456", true, true, false}, LineCase{"999999", true, true, false},
                    LineCase{"123457", true, true, false}, LineCase{"12345.6", false, true, false},
                    LineCase{"123456.5", false, false, false},
                    LineCase{"1234567", true, false, false}, LineCase{"0.0001", false, true, false},
                    LineCase{"0.000123456", false, true, false},
                    LineCase{"0.0001234567", false, false, false},
                    LineCase{"0.00001", false, false, false}, LineCase{"2.50", false, false, false},
                    LineCase{"2.", false, false, false}, LineCase{".5", false, false, false},
                    LineCase{"0.0", false, false, false}, LineCase{"-0.0", false, false, false},
                    LineCase{"00.5", false, false, false}, LineCase{"+2.5", false, false, false},
                    LineCase{"2,5", false, false, false}, LineCase{"1.2.3", false, false, false}));

// The smallest subnormal, near 4.94066e-324, and values past the largest
// double or at its ends are left to formatting, saved back unchanged or not.
INSTANTIATE_TEST_SUITE_P(
    ExponentReals, SavedFormTest,
    testing::Values(
        LineCase{"1e-05", false, true, false}, LineCase{"1e+16", false, true, false},
        LineCase{"2.5e+06", false, true, false}, LineCase{"-2.34568e+06", false, true, false},
        LineCase{"1e+100", false, true, false}, LineCase{"1e+307", false, true, false},
        LineCase{"1e-307", false, true, false}, LineCase{"9.99999e+307", false, true, false},
        LineCase{"1e+308", false, false, false}, LineCase{"1e-308", false, false, false},
        LineCase{"1e+309", false, false, false}, LineCase{"4.94066e-324", false, false, false},
        LineCase{"1e-320", false, false, false}, LineCase{"1e-5", false, false, false},
        LineCase{"1e+6", false, false, false}, LineCase{"1e+006", false, false, false},
        LineCase{"1e+010", false, false, false}, LineCase{"1E+16", false, false, false},
        LineCase{"1e16", false, false, false}, LineCase{"1.0e+16", false, false, false},
        LineCase{"1.e+16", false, false, false}, LineCase{"12e+16", false, false, false},
        LineCase{"1.234567e+16", false, false, false}, LineCase{"0e+16", false, false, false},
        LineCase{"2.5e+05", false, false, false}, LineCase{"1e-04", false, false, false},
        LineCase{"1e+00", false, false, false}, LineCase{"1e+", false, false, false},
        LineCase{"1e+16x", false, false, false}));

// The words inf and nan are what formatting gives for values that are not finite, yet no check
// accepts them.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, SavedFormTest,
    testing::Values(LineCase{"yes", false, false, true}, LineCase{"no", false, false, true},
                    LineCase{"Yes", false, false, false}, LineCase{"yes ", false, false, false},
                    LineCase{"NO", false, false, false}, LineCase{"inf", false, false, false},
                    LineCase{"-inf", false, false, false},
                    LineCase{"infinity", false, false, false}, LineCase{"nan", false, false, false},
                    LineCase{"-nan", false, false, false}));

TEST(SavedFormRealTest, AcceptsEveryRealThatTheSaveWritesAwayFromTheEndsOfTheRange) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    std::string line = formatDouble(value);
    // The magnitude is taken from the text, not from the value, because rounding to six digits can
    // carry it over an end of the range: 9.999999e307 is written as 1e+308.
    double magnitude = std::fabs(parseDouble(line));
    // Zero is named apart because it lies below the lower bound and is still accepted. The lower
    // bound belongs to the range and the upper does not, so 1e-307 is accepted and 1e+308 is
    // refused.
    bool sureRange = magnitude == 0.0 || (magnitude >= 1e-307 && magnitude < 1e308);
    // The value itself is asked whether it is finite, since a text such as inf need not parse to
    // an infinity.
    EXPECT_EQ(isSurelySavedReal(line), sureRange && std::isfinite(value)) << line;
    if (isSurelySavedReal(line)) {
      EXPECT_EQ(formatDouble(parseDouble(line)), line);
    }
  }
}

TEST(NextFieldOfTest, ClearsTheFlagAtTheFirstLineThatTheSaveMayWriteOtherwise) {
  std::istringstream in("12\n2.5\nyes\n12 kg\n7\n");
  // The caller sets the flag to true before the first field; the readers may clear it but do not
  // set it again, so one flag serves a whole record.
  bool savedAsRead = true;
  EXPECT_EQ(nextIntOf(in, savedAsRead), 12);
  EXPECT_EQ(nextRealOf(in, savedAsRead), 2.5);
  EXPECT_TRUE(nextYesNoOf(in, savedAsRead));
  EXPECT_TRUE(savedAsRead);
  // A line out of form still gives its number, 12, and reading goes on; the flag alone tells that
  // the text after the number would be lost in a save.
  EXPECT_EQ(nextIntOf(in, savedAsRead), 12);
  EXPECT_FALSE(savedAsRead);
  EXPECT_EQ(nextIntOf(in, savedAsRead), 7);
  EXPECT_FALSE(savedAsRead);
}

// A record after its tag line, and whether the load says that it is saved
// back as read.
struct RecordCase {
  // Not const, since load writes into the home; each case below has a new one of its own.
  std::shared_ptr<Habitat> home;
  std::string lines;
  bool savedAsRead;
  friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << '"' << c.lines << '"'; }
};

class LoadSaysTest : public testing::TestWithParam<RecordCase> {};

TEST_P(LoadSaysTest, WhetherTheRecordIsSurelySavedAsRead) {
  std::istringstream in(GetParam().lines);
  // The result stands for the record as a whole: one field out of form is enough to make it false.
  EXPECT_EQ(GetParam().home->load(in), GetParam().savedAsRead);
}

// Name and description are free text, so the blanks around Rex and an empty description do not
// spoil a record. Each false case has a single line out of form, such as 250kg, the seven digits
// of 123.4567 or a capacity of -0. The radius 1e+308 is refused only because it is too near the
// end of the range to be sure.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadSaysTest,
    testing::Values(
        RecordCase{std::make_shared<Kennel>(), "yes\nno\n Rex \n\n2\n", true},
        RecordCase{std::make_shared<Kennel>(), "Yes\nno\nRex\nDogs\n2\n", false},
        RecordCase{std::make_shared<Kennel>(), "yes\nno \nRex\nDogs\n2\n", false},
        RecordCase{std::make_shared<Stable>(), "400\n-250\nBarn\nStalls\n6\n", true},
        RecordCase{std::make_shared<Stable>(), "400\n250kg\nBarn\nStalls\n6\n", false},
        RecordCase{std::make_shared<Acquarium>(), "123.457\nno\nReef\nSalt\n40\n", true},
        RecordCase{std::make_shared<Acquarium>(), "123.4567\nno\nReef\nSalt\n40\n", false},
        RecordCase{std::make_shared<Coop>(), "3\n4\nHens\n\n-0\n", false},
        RecordCase{std::make_shared<Coop>(), "3\n4\nHens\n\n0\n", true},
        RecordCase{std::make_shared<Web>(), "2.5e+06\n0.1\nWeb\nCorner\n1\n", true},
        RecordCase{std::make_shared<Web>(), "2.5e+06\n1e+308\nWeb\nCorner\n1\n", false}));

}  // namespace
