#ifndef HABITATS_TESTS_CASE_NAMES_H_
#define HABITATS_TESTS_CASE_NAMES_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// A parameterised test's name made from its case's label: letters and digits
// kept, every other run of bytes one underscore, so that the name prints as
// the label reads and no byte of it can steer a terminal.
inline std::string caseName(std::string_view label) {
  std::string name;
  for (char c : label) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  return name;
}

// The name generator of a table whose cases are labelled by their `what`.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

#endif  // HABITATS_TESTS_CASE_NAMES_H_
