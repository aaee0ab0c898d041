#ifndef HABITATS_TESTS_STORAGE_REGISTER_TEXT_H_
#define HABITATS_TESTS_STORAGE_REGISTER_TEXT_H_

#include <cstddef>
#include <string>

#include "model/home_list.h"
#include "storage/formats/record_pieces.h"

// The listing of `homes`: each description followed by an empty line.
std::string descriptionsOf(const HomeList& homes);

// The save file of `homes`, as the save writes it.
std::string saveFileText(const HomeList& homes);

// A byte source that gives `text` at most `limit` bytes a read, so that
// records straddle the reads.
ByteSource readingAtMost(std::string text, size_t limit);

#endif  // HABITATS_TESTS_STORAGE_REGISTER_TEXT_H_
