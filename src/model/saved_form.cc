#include "model/saved_form.h"

#include <algorithm>
#include <istream>
#include <string>

#include "model/field_text.h"
#include "model/number_text.h"

namespace {

// The significant digits that the save writes of a real.
const size_t kSavedDigits = 6;

// A real at least 1e-4 and below 1, in fixed notation, has at most this
// many zeros after the point before its first significant digit.
const size_t kMostLeadingZeros = 3;

// The largest decimal exponent that is taken for sure: from 308 on, a value
// may be past the largest double, and from -308 down it may be subnormal,
// with fewer digits than six to hold it.
const int kSurestExponent = 307;

// A real in fixed notation, as the save writes it: no leading zero, no
// trailing zero after the point, no point with nothing after it; 0, or at
// least 1e-4 and below 1e6 with six significant digits at most, as only
// there does the save write fixed notation.
bool isSavedFixed(const RealText& text) {
  std::string_view whole = text.whole;
  std::string_view fraction = text.fraction;
  if (whole.empty() || (text.point && (fraction.empty() || fraction.back() == '0'))) {
    return false;
  }
  if (whole == "0") {
    size_t zeros = std::min(fraction.find_first_not_of('0'), fraction.size());
    return zeros <= kMostLeadingZeros && fraction.size() - zeros <= kSavedDigits;
  }
  return whole.front() != '0' && whole.size() + fraction.size() <= kSavedDigits;
}

// A real in exponent notation, as the save writes it: a digit from 1 to 9,
// perhaps a point and at most five more digits with no trailing zero, then
// "e", a sign and an exponent of two digits, or of three with no leading
// zero. The save writes exponent notation only for an exponent below -4 or
// of 6 and more.
bool isSavedExponent(const RealText& text) {
  std::string_view fraction = text.fraction;
  if (text.whole.size() != 1 || text.whole.front() == '0' ||
      (text.point &&
       (fraction.empty() || fraction.size() >= kSavedDigits || fraction.back() == '0'))) {
    return false;
  }
  std::string_view digits = text.exponentDigits;
  if (text.exponentMark != 'e' || text.exponentSign.empty() || digits.size() < 2 ||
      digits.size() > 3 || (digits.size() == 3 && digits.front() == '0')) {
    return false;
  }
  int power = 0;
  for (char digit : digits) {
    power = power * 10 + (digit - '0');
  }
  if (text.exponentSign == "-") {
    power = -power;
  }
  return (power < -4 || power >= 6) && power >= -kSurestExponent && power <= kSurestExponent;
}

// The save writes no white space, no plus sign and nothing after a number.
template <typename NumberText>
bool isBare(const NumberText& text) {
  return text.space.empty() && text.sign != "+" && text.rest.empty();
}

bool isSaved(const IntegerText& text) {
  std::string_view digits = text.digits;
  if (!isBare(text) || digits.empty()) {
    return false;
  }
  // The save writes 0 without a sign, and no number with a leading zero.
  if (digits.front() == '0') {
    return text.sign.empty() && digits.size() == 1;
  }
  // A number past the range is read as the nearest limit, written otherwise.
  std::string_view limit = text.sign == "-" ? "2147483648" : "2147483647";
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

bool isSurelySaved(const RealText& text) {
  if (!isBare(text)) {
    return false;
  }
  return text.exponentMark == 0 ? isSavedFixed(text) : isSavedExponent(text);
}

}  // namespace

bool isSavedInt(std::string_view line) { return isSaved(integerTextOf(line)); }

bool isSurelySavedReal(std::string_view line) { return isSurelySaved(realTextOf(line)); }

bool isSavedYesNo(std::string_view line) { return line == "yes" || line == "no"; }

int32_t nextIntOf(std::istream& in, bool& savedAsRead) {
  IntegerText text = integerTextOf(nextLineOf(in));
  savedAsRead = savedAsRead && isSaved(text);
  return valueOf(text);
}

double nextRealOf(std::istream& in, bool& savedAsRead) {
  RealText text = realTextOf(nextLineOf(in));
  savedAsRead = savedAsRead && isSurelySaved(text);
  return valueOf(text);
}

bool nextYesNoOf(std::istream& in, bool& savedAsRead) {
  const std::string& line = nextLineOf(in);
  savedAsRead = savedAsRead && isSavedYesNo(line);
  return parseSavedYesNo(line);
}
