#include "model/field_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "model/number_text.h"

int32_t parseInt(std::string_view line) { return valueOf(integerTextOf(line)); }

bool beginsWithInteger(std::string_view line) { return !integerTextOf(line).digits.empty(); }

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

std::string joined(std::initializer_list<std::string_view> parts, size_t room) {
  size_t size = room;
  for (std::string_view part : parts) {
    size += part.size();
  }
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) {
    text.append(part);
  }
  return text;
}

std::string surrounded(std::string text, std::string_view before,
                       std::initializer_list<std::string_view> after) {
  text.insert(0, before);
  for (std::string_view part : after) {
    text.append(part);
  }
  return text;
}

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

// As std::getline reads, with the same stream states, but straight from the
// stream's buffer, without a sentry and without growing the line piece by
// piece: most lines of a save file hold a few bytes.
const std::string& nextLineOf(std::istream& in) {
  using Traits = std::char_traits<char>;
  thread_local std::string line;
  line.clear();
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return line;
  }
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    Traits::int_type c = buffer.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
      return line;
    }
    if (Traits::to_char_type(c) == '\n') {
      return line;
    }
    line.push_back(Traits::to_char_type(c));
  }
}
