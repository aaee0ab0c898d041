#ifndef HABITATS_STORAGE_FORMATS_TEXT_LINES_H_
#define HABITATS_STORAGE_FORMATS_TEXT_LINES_H_

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "model/field_text.h"  // joined, for the users of these helpers
#include "storage/formats/byte_source.h"

// Small pieces of text handling that the files' formats and messages share.

// Cuts the first line off `text` and returns it without its line feed;
// `whole`, when given, says whether it had one.
std::string_view cutLine(std::string_view& text, bool* whole = nullptr);

// The text that the printf `format` makes of `values`, of fewer than 160
// bytes: a line of a journal.
std::string formatted(const char* format, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// Whether the whole of `line` is read by the scanf `format`, which ends in
// %n, into `values`, of which there are `count`.
bool readsWhole(std::string_view line, const char* format, int count, auto*... values) {
  int consumed = 0;
  std::string text(line);
  return std::sscanf(text.c_str(), format, values..., &consumed) == count &&
         static_cast<size_t>(consumed) == text.size();
}

// The platform's text line end, which each line feed of a text file becomes
// on disk.
#ifdef _WIN32
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif

// `lines` with each line feed as kTextLineEnd: a text file's bytes on disk.
// Its reader folds the line end back.
std::string inTextLineEnds(std::string_view lines);

// The content that `content` gives, in text line ends.
ContentSource inTextLineEnds(ContentSource content);

#endif  // HABITATS_STORAGE_FORMATS_TEXT_LINES_H_
