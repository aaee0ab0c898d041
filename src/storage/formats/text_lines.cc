/*
 * Splits text at line feeds and widens them to the platform's line end, in a string or chunk by
 * chunk.
 */
#include "storage/formats/text_lines.h"

#include <utility>

std::string_view cutLine(std::string_view& text, bool* whole) {
  size_t end = text.find('\n');
  bool hasLineEnd = end != std::string_view::npos;
  if (whole != nullptr) {
    *whole = hasLineEnd;
  }
  std::string_view line = text.substr(0, hasLineEnd ? end : text.size());
  // From "a\nb" this leaves "b", then nothing; "a\n" yields no empty last line.
  text.remove_prefix(hasLineEnd ? end + 1 : text.size());
  return line;
}

std::string inTextLineEnds(std::string_view lines) {
  std::string bytes;
  bytes.reserve(lines.size() + lines.size() / 8);
  for (char c : lines) {
    if (c == '\n') {
      bytes.append(kTextLineEnd);
    } else {
      bytes += c;
    }
  }
  return bytes;
}

ContentSource inTextLineEnds(ContentSource content) {
  if (kTextLineEnd == "\n") {
    return content;
  }
  return [content = std::move(content)](std::string& chunk) {
    std::string lines;
    FileError failure = content(lines);
    // A line feed is one byte, so no chunk boundary splits it and each chunk converts alone.
    chunk = inTextLineEnds(lines);
    return failure;
  };
}
