#include "model/field_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

// The parsers give, for every line, the value that formatted extraction with
// `>>` from a string stream on the line gives in the classic locale, without
// the cost of building a stream for each line.

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipSpace(const std::string& line) {
  size_t at = 0;
  while (at < line.size() && isSpace(line[at])) {
    ++at;
  }
  return at;
}

// The characters that extraction of a double collects before it converts
// them: an optional sign, digits with at most one decimal point, and an
// exponent mark once a digit has been seen, with an optional sign after it.
std::string collectRealNumber(const std::string& line, size_t at) {
  std::string collected;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
    collected += line[at++];
  }
  bool foundDigit = false;
  bool foundPoint = false;
  bool foundExponent = false;
  for (; at < line.size(); ++at) {
    char c = line[at];
    if (isDigit(c)) {
      collected += c;
      foundDigit = true;
    } else if (c == '.' && !foundPoint && !foundExponent) {
      collected += c;
      foundPoint = true;
    } else if ((c == 'e' || c == 'E') && !foundExponent && foundDigit) {
      collected += 'e';
      foundExponent = true;
      if (at + 1 < line.size() && (line[at + 1] == '+' || line[at + 1] == '-')) {
        collected += line[++at];
      }
    } else {
      break;
    }
  }
  return collected;
}

}  // namespace

int32_t parseInt(const std::string& line) {
  size_t at = skipSpace(line);
  bool negative = false;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
    negative = line[at++] == '-';
  }
  // Accumulated as a negative number, whose range reaches the minimum.
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; at < line.size() && isDigit(line[at]); ++at) {
    value = value * 10 - (line[at] - '0');
    if (value < kMin - 1) {
      value = kMin - 1;
    }
  }
  if (negative) {
    return static_cast<int32_t>(value < kMin ? kMin : value);
  }
  return static_cast<int32_t>(-value > kMax ? kMax : -value);
}

bool beginsWithInteger(const std::string& line) {
  size_t at = skipSpace(line);
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
    ++at;
  }
  return at < line.size() && isDigit(line[at]);
}

double parseDouble(const std::string& line) {
  std::string collected = collectRealNumber(line, skipSpace(line));
  // from_chars takes no plus sign; what follows one is unsigned.
  const char* first = collected.c_str();
  if (*first == '+') {
    ++first;
  }
  const char* last = collected.c_str() + collected.size();
  double value = 0.0;
  auto [end, error] = std::from_chars(first, last, value);
  bool outOfRange = error == std::errc::result_out_of_range;
  // Extraction fails unless the whole collected text is a number, so "1e"
  // and "-" give 0, however many digits come before the "e".
  if (end != last || (error != std::errc() && !outOfRange)) {
    return 0.0;
  }
  if (outOfRange) {
    // strtod gives what extraction gives beyond the range: infinity, or the
    // nearest subnormal or zero.
    value = std::strtod(collected.c_str(), nullptr);
  }
  // Out of range, extraction gives the largest finite value.
  constexpr double kMax = std::numeric_limits<double>::max();
  if (value > kMax) return kMax;
  if (value < -kMax) return -kMax;
  return value;
}

std::string formatDouble(double value) {
#ifdef _WIN32
  // mingw's C runtime, under the stream, writes a NaN without its sign.
  if (std::isnan(value)) {
    return "nan";
  }
#endif
  char text[32];
  // General notation with six significant digits is what a stream with its
  // default settings writes.
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return {text, result.ptr};
}

const char* listingYesNo(bool value) { return value ? "Yes" : "No"; }

const char* savedYesNo(bool value) { return value ? "yes" : "no"; }

bool parseSavedYesNo(const std::string& line) { return line == "yes"; }

void writeLines(std::ostream& out, std::initializer_list<std::string_view> lines) {
  size_t size = 0;
  for (std::string_view line : lines) {
    size += line.size() + 1;
  }
  // Most records are short: their lines are joined on the stack, so that
  // the one write needs no allocation. A longer one goes line by line, and
  // needs none either, however long a line is.
  char joined[256];
  if (size > sizeof joined) {
    for (std::string_view line : lines) {
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      out.put('\n');
    }
    return;
  }
  char* end = joined;
  for (std::string_view line : lines) {
    end = std::copy(line.begin(), line.end(), end);
    *end++ = '\n';
  }
  out.write(joined, static_cast<std::streamsize>(size));
}

std::string nextLineOf(std::istream& in) {
  std::string line;
  std::getline(in, line);
  return line;
}
