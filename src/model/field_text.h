#ifndef HABITATS_MODEL_FIELD_TEXT_H_
#define HABITATS_MODEL_FIELD_TEXT_H_

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

// How field values are written and read as text, on the console and in the
// save file alike. Numbers are read as standard formatted input reads them
// from the start of a line: leading white space skipped, the rest ignored.

// The integer at the start of `line`: 0 when there is none, the nearest limit
// of the type when it is out of range.
int32_t parseInt(std::string_view line);

// Whether `line` starts with an integer, after any blanks, as parseInt
// reads it: without one, parseInt gives 0.
bool beginsWithInteger(std::string_view line);

// The real number at the start of `line`: 0 when there is none, the largest
// finite value of either sign when it is out of range.
double parseDouble(std::string_view line);

// `value` as a stream with default settings writes it: six significant
// digits, in exponent notation when very large or very small.
std::string formatDouble(double value);

// "Yes" or "No", as the listing shows a yes/no field.
const char* listingYesNo(bool value);

// "yes" or "no", as the save file stores a yes/no field.
const char* savedYesNo(bool value);

// A stored yes/no field: true exactly when the whole line is "yes".
bool parseSavedYesNo(const std::string& line);

// `parts` joined in one string, allocated once with `room` more bytes to
// spare, for what the caller adds to it. (Used too where a string would
// begin with a literal: GCC 12 at -O3 misreads `"." + std::string` as an
// overlapping copy and warns with -Wrestrict.)
std::string joined(std::initializer_list<std::string_view> parts, size_t room = 0);

// `text` with `before` put in front and `after` appended: in its own buffer
// when that has the room, as when `joined` gave it.
std::string surrounded(std::string text, std::string_view before,
                       std::initializer_list<std::string_view> after);

// Writes each of `lines` followed by a line feed, with one write to `out`.
void writeLines(std::ostream& out, std::initializer_list<std::string_view> lines);

// The next line of `in`, without its line feed; empty, with `in` failed for
// the caller to see, once `in` has ended. The line is held in one buffer,
// which the next call reuses.
const std::string& nextLineOf(std::istream& in);

#endif  // HABITATS_MODEL_FIELD_TEXT_H_
