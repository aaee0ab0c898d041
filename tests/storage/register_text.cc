/*
 * Turns lists of homes into text, as a listing or a save file, and serves a text back in short
 * reads.
 */
#include "storage/register_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "storage/formats/save_format.h"

std::string descriptionsOf(const HomeList& homes) {
  std::string text;
  for (const Habitat* home : homes) {
    text += home->toString() + "\n\n";
  }
  return text;
}

std::string saveFileText(const HomeList& homes) {
  ContentSource next = saveFileOf(homes);
  std::string text;
  for (std::string chunk;; chunk.clear()) {
    EXPECT_FALSE(next(chunk).failed());
    if (chunk.empty()) {
      return text;
    }
    text += chunk;
  }
}

ByteSource readingAtMost(std::string text, size_t limit) {
  return
      [text = std::move(text), limit, given = size_t{0}](std::string& bytes, size_t size) mutable {
        // A text of 5 bytes at limit 2 gives 2, 2 and 1, then nothing: substr at the very end is
        // valid and empty.
        std::string next = text.substr(given, std::min(size, limit));
        given += next.size();
        bytes += next;
        return FileError();
      };
}
