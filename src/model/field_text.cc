#include "model/field_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

#include "model/number_text.h"

int32_t parseInt(std::string_view line) { return valueOf(integerTextOf(line)); }

double parseDouble(std::string_view line) { return valueOf(realTextOf(line)); }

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
