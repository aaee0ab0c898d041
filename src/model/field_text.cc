#include "model/field_text.h"

#include <istream>
#include <sstream>

namespace {

// Extraction leaves the target untouched when the line holds nothing but
// white space, so the result starts at the value of "no number".
template <typename Number>
Number parseNumber(const std::string& line) {
  Number value = 0;
  std::istringstream(line) >> value;
  return value;
}

}  // namespace

int32_t parseInt(const std::string& line) { return parseNumber<int32_t>(line); }

double parseDouble(const std::string& line) { return parseNumber<double>(line); }

std::string_view listingYesNo(bool value) { return value ? "Yes" : "No"; }

std::string_view savedYesNo(bool value) { return value ? "yes" : "no"; }

bool parseSavedYesNo(const std::string& line) { return line == "yes"; }

bool readSavedLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) {
    return false;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}
