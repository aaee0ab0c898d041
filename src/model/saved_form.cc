#include "model/saved_form.h"

#include <algorithm>
#include <istream>
#include <string>

#include "model/field_text.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDigits(std::string_view text) {
  for (char c : text) {
    if (!isDigit(c)) {
      return false;
    }
  }
  return !text.empty();
}

// The significant digits that the save writes of a real.
const size_t kSavedDigits = 6;

// A real at least 1e-4 and below 1, in fixed notation, has at most this
// many zeros after the point before its first significant digit.
const size_t kMostLeadingZeros = 3;

// The largest decimal exponent that is taken for sure: from 308 on, a value
// may be past the largest double, and from -308 down it may be subnormal,
// with fewer digits than six to hold it.
const int kSurestExponent = 307;

// A real in fixed notation, its minus sign aside, as the save writes it: no
// leading zero, no trailing zero after the point, no point with nothing
// after it; 0, or at least 1e-4 and below 1e6 with six significant digits
// at most, as only there does the save write fixed notation.
bool isSavedFixed(std::string_view text) {
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (!isDigits(whole) ||
      (point != std::string_view::npos && (!isDigits(fraction) || fraction.back() == '0'))) {
    return false;
  }
  if (whole == "0") {
    size_t zeros = std::min(fraction.find_first_not_of('0'), fraction.size());
    return zeros <= kMostLeadingZeros && fraction.size() - zeros <= kSavedDigits;
  }
  return whole.front() != '0' && whole.size() + fraction.size() <= kSavedDigits;
}

// A real in exponent notation, its minus sign aside, as the save writes it:
// a digit from 1 to 9, perhaps a point and at most five more digits with no
// trailing zero, then "e", a sign and an exponent of two digits, or of three
// with no leading zero. The save writes exponent notation only for an
// exponent below -4 or of 6 and more.
bool isSavedExponent(std::string_view text) {
  size_t mark = text.find('e');
  std::string_view mantissa = text.substr(0, mark);
  std::string_view exponent = text.substr(mark + 1);
  if (mantissa.empty() || mantissa.front() == '0' || !isDigit(mantissa.front())) {
    return false;
  }
  if (mantissa.size() > 1) {
    std::string_view fraction = mantissa.substr(2);
    if (mantissa[1] != '.' || !isDigits(fraction) || fraction.size() >= kSavedDigits ||
        fraction.back() == '0') {
      return false;
    }
  }
  if (exponent.empty() || (exponent.front() != '+' && exponent.front() != '-')) {
    return false;
  }
  std::string_view digits = exponent.substr(1);
  if (!isDigits(digits) || digits.size() < 2 || digits.size() > 3 ||
      (digits.size() == 3 && digits.front() == '0')) {
    return false;
  }
  int power = 0;
  for (char digit : digits) {
    power = power * 10 + (digit - '0');
  }
  if (exponent.front() == '-') {
    power = -power;
  }
  return (power < -4 || power >= 6) && power >= -kSurestExponent && power <= kSurestExponent;
}

}  // namespace

bool isSavedInt(std::string_view line) {
  bool negative = line.starts_with('-');
  std::string_view digits = line.substr(negative ? 1 : 0);
  // The save writes 0 without a sign, and no number with a leading zero.
  if (digits.empty() || digits.front() == '0') {
    return line == "0";
  }
  if (!isDigits(digits)) {
    return false;
  }
  // A number past the range is read as the nearest limit, written otherwise.
  std::string_view limit = negative ? "2147483648" : "2147483647";
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

bool isSurelySavedReal(std::string_view line) {
  std::string_view text = line.substr(line.starts_with('-') ? 1 : 0);
  return text.find('e') == std::string_view::npos ? isSavedFixed(text) : isSavedExponent(text);
}

bool isSavedYesNo(std::string_view line) { return line == "yes" || line == "no"; }

int32_t nextIntOf(std::istream& in, bool& savedAsRead) {
  std::string line = nextLineOf(in);
  savedAsRead = savedAsRead && isSavedInt(line);
  return parseInt(line);
}

double nextRealOf(std::istream& in, bool& savedAsRead) {
  std::string line = nextLineOf(in);
  savedAsRead = savedAsRead && isSurelySavedReal(line);
  return parseDouble(line);
}

bool nextYesNoOf(std::istream& in, bool& savedAsRead) {
  std::string line = nextLineOf(in);
  savedAsRead = savedAsRead && isSavedYesNo(line);
  return parseSavedYesNo(line);
}
