#include "model/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

// The values are those that formatted extraction with `>>` from a string
// stream on the line gives in the classic locale.

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSign(char c) { return c == '+' || c == '-'; }

// The end of the run of characters from `at` on that `belongs` accepts.
template <typename Predicate>
size_t runEnd(std::string_view line, size_t at, Predicate belongs) {
  while (at < line.size() && belongs(line[at])) {
    ++at;
  }
  return at;
}

// Cuts off the front of `line` up to `end`, as the next part.
std::string_view cutTo(std::string_view& line, size_t end) {
  std::string_view part = line.substr(0, end);
  line.remove_prefix(part.size());
  return part;
}

std::string_view cutSign(std::string_view& line) {
  return cutTo(line, !line.empty() && isSign(line.front()) ? 1 : 0);
}

inline std::string_view cutDigits(std::string_view& line) {
  return cutTo(line, runEnd(line, 0, isDigit));
}

// The significant digits that a double holds exactly, whatever they are.
const int kExactDigits = 15;

// The powers of ten that a double holds exactly.
const double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int kLargestExactPower = 22;

// The exponent digits past which the exact path does not count.
const size_t kMostExponentDigits = 4;

// The common reals, with few digits and a small exponent: digits and power
// of ten are both doubles exactly, so one multiplication or division, which
// rounds correctly, gives the correctly rounded value that from_chars gives.
std::optional<double> exactValueOf(const RealText& text) {
  if (text.exponentDigits.size() > kMostExponentDigits) {
    return std::nullopt;
  }
  uint64_t digits = 0;
  int significant = 0;
  for (std::string_view run : {text.whole, text.fraction}) {
    for (char c : run) {
      if (digits == 0 && c == '0') {
        continue;
      }
      if (++significant > kExactDigits) {
        return std::nullopt;
      }
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  int64_t exponent = 0;
  for (char c : text.exponentDigits) {
    exponent = exponent * 10 + (c - '0');
  }
  if (text.exponentSign.starts_with('-')) {
    exponent = -exponent;
  }
  exponent -= static_cast<int64_t>(text.fraction.size());
  if (exponent < -kLargestExactPower || exponent > kLargestExactPower) {
    return std::nullopt;
  }
  auto value = static_cast<double>(digits);
  value = exponent >= 0 ? value * kExactPowers[exponent] : value / kExactPowers[-exponent];
  return text.sign.starts_with('-') ? -value : value;
}

// Any other real, converted by the library from the collected characters.
double convertedValueOf(const RealText& text) {
  // from_chars takes no plus sign; what follows one is unsigned.
  const char* first = text.sign.data() + (text.sign.starts_with('+') ? 1 : 0);
  const char* last = text.rest.data();
  double value = 0.0;
  auto [end, error] = std::from_chars(first, last, value);
  bool outOfRange = error == std::errc::result_out_of_range;
  if (end != last || (error != std::errc() && !outOfRange)) {
    return 0.0;
  }
  if (outOfRange) {
    // strtod gives what extraction gives beyond the range: infinity, or the
    // nearest subnormal or zero.
    value = std::strtod(std::string(first, last).c_str(), nullptr);
  }
  // Out of range, extraction gives the largest finite value.
  constexpr double kMax = std::numeric_limits<double>::max();
  if (value > kMax) return kMax;
  if (value < -kMax) return -kMax;
  return value;
}

}  // namespace

IntegerText integerTextOf(std::string_view line) {
  IntegerText text;
  text.space = cutTo(line, runEnd(line, 0, isSpace));
  text.sign = cutSign(line);
  text.digits = cutDigits(line);
  text.rest = line;
  return text;
}

int32_t valueOf(const IntegerText& text) {
  // Accumulated as a negative number, whose range reaches the minimum.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (char c : text.digits) {
    // Held just past the minimum once beyond it, so that no run of digits
    // overflows.
    value = std::max(value * 10 - (c - '0'), kMin - 1);
  }
  if (text.sign.starts_with('-')) {
    return static_cast<int32_t>(value < kMin ? kMin : value);
  }
  return static_cast<int32_t>(-value > kMax ? kMax : -value);
}

RealText realTextOf(std::string_view line) {
  RealText text;
  text.space = cutTo(line, runEnd(line, 0, isSpace));
  text.sign = cutSign(line);
  text.whole = cutDigits(line);
  if (line.starts_with('.')) {
    text.point = true;
    line.remove_prefix(1);
    text.fraction = cutDigits(line);
  }
  // Extraction takes an exponent mark only once it has seen a digit.
  bool seenDigit = !text.whole.empty() || !text.fraction.empty();
  if (seenDigit && (line.starts_with('e') || line.starts_with('E'))) {
    text.exponentMark = line.front();
    line.remove_prefix(1);
    text.exponentSign = cutSign(line);
    text.exponentDigits = cutDigits(line);
  }
  text.rest = line;
  return text;
}

double valueOf(const RealText& text) {
  // Extraction fails unless the whole collected text is a number, so "1e"
  // and "-" give 0, however many digits come before the "e".
  bool number = (!text.whole.empty() || !text.fraction.empty()) &&
                (text.exponentMark == 0 || !text.exponentDigits.empty());
  if (!number) {
    return 0.0;
  }
  if (std::optional<double> exact = exactValueOf(text)) {
    return *exact;
  }
  return convertedValueOf(text);
}
