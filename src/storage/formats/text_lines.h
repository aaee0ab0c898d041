#ifndef HABITATS_STORAGE_FORMATS_TEXT_LINES_H_
#define HABITATS_STORAGE_FORMATS_TEXT_LINES_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "model/field_text.h"  // joined, for the users of these helpers
#include "storage/formats/byte_source.h"

// Small pieces of text handling that the files' formats and messages share.

// Cuts the first line off `text` and returns it without its line feed;
// `whole`, when given, says whether it had one.
std::string_view cutLine(std::string_view& text, bool* whole = nullptr);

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
