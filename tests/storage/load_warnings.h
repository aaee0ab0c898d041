#ifndef HABITATS_TESTS_STORAGE_LOAD_WARNINGS_H_
#define HABITATS_TESTS_STORAGE_LOAD_WARNINGS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "storage/formats/save_format.h"

// The warnings that the storage's tests expect of a load, made as data: the
// words said of them are the app's, and tested there.

// `read` at `line`, which the save writes as `saved`, with `more` lines
// after it that it writes differently too.
inline LoadWarning rewritten(int64_t line, std::string read, std::string saved, int64_t more = 0) {
  return {.kind = LoadWarning::kRewritten,
          .line = line,
          .read = std::move(read),
          .saved = std::move(saved),
          .moreRewritten = more};
}

// The load stopped at `line`, the record after `loaded` of the `counted`
// homes; `read` is the tag of an unknown kind.
inline LoadWarning stoppedAt(LoadWarning::Kind kind, int64_t line, int64_t loaded, int64_t counted,
                             std::string read = "") {
  return {
      .kind = kind, .line = line, .read = std::move(read), .loaded = loaded, .counted = counted};
}

// Lines follow the `counted` homes, from `line` on.
inline LoadWarning pastTheCount(int64_t line, int64_t counted) {
  return stoppedAt(LoadWarning::kPastTheCount, line, counted, counted);
}

// Prints a warning's fields when a test fails, its lines quoted as C++ would.
inline void PrintTo(const LoadWarning& warning, std::ostream* os) {
  *os << "{kind " << warning.kind << ", line " << warning.line << ", read "
      << testing::PrintToString(warning.read) << ", saved " << testing::PrintToString(warning.saved)
      << ", more " << warning.moreRewritten << ", loaded " << warning.loaded << ", counted "
      << warning.counted << "}";
}

#endif  // HABITATS_TESTS_STORAGE_LOAD_WARNINGS_H_
