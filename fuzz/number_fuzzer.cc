// Arbitrary lines: the number parsers and the formatting of reals must give
// exactly what the standard streams give, and the checks of a saved line may
// spare the save's formatting only where it would give the line back.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "model/field_text.h"
#include "model/saved_form.h"

namespace {

template <typename Number>
Number extracted(const std::string& line) {
  Number value = 0;
  std::istringstream(line) >> value;
  return value;
}

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether the checks of `line` agree with formatting its value again.
bool checksAgreeWithTheSave(const std::string& line) {
  return isSavedInt(line) == (std::to_string(parseInt(line)) == line) &&
         (!isSurelySavedReal(line) || formatDouble(parseDouble(line)) == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A line as a reader gets it: no line feed inside.
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\n'));
  if (parseInt(line) != extracted<int32_t>(line) ||
      !sameDouble(parseDouble(line), extracted<double>(line)) || !checksAgreeWithTheSave(line)) {
    abort();
  }
  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    std::ostringstream stream;
    stream << value;
    if (formatDouble(value) != stream.str() || !checksAgreeWithTheSave(stream.str())) {
      abort();
    }
  }
  return 0;
}
