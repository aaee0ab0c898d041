#ifndef HABITATS_TESTS_MODEL_RECORD_CHECK_H_
#define HABITATS_TESTS_MODEL_RECORD_CHECK_H_

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/habitat.h"

// The six-line record that `home` saves.
inline std::string recordOf(const Habitat& home) {
  std::ostringstream out;
  home.save(out);
  return out.str();
}

// Checks that `saved` writes `record`, and that a default home of its kind
// loads that record back into the same home, reading exactly its lines.
template <typename Kind>
void expectRecord(const Kind& saved, const std::string& record) {
  EXPECT_EQ(recordOf(saved), record);
  std::istringstream in(record + "next line\n");
  std::string tag;
  std::getline(in, tag);
  Kind loaded;
  loaded.load(in);
  EXPECT_EQ(loaded.toString(), saved.toString());
  std::string next;
  EXPECT_TRUE(std::getline(in, next));
  EXPECT_EQ(next, "next line");
}

#endif  // HABITATS_TESTS_MODEL_RECORD_CHECK_H_
