#ifndef HABITATS_MODEL_SAVED_FORM_H_
#define HABITATS_MODEL_SAVED_FORM_H_

#include <cstdint>
#include <iosfwd>
#include <string_view>

// Whether a line of a save file is exactly what the save writes for the
// value that the line holds, told from the text alone: a load learns that a
// record will be saved back unchanged without formatting it again.

// Whether the save writes the integer that `line` holds as `line` itself.
bool isSavedInt(std::string_view line);

// Whether the save surely writes the real that `line` holds as `line`
// itself. False for every line that it would write otherwise, and also for
// some that it would write unchanged, near the ends of the range of doubles
// and past six significant digits, where only formatting can tell.
bool isSurelySavedReal(std::string_view line);

// Whether the save writes the yes/no that `line` holds as `line` itself.
bool isSavedYesNo(std::string_view line);

// The next line of `in`, parsed as a field of that type, as the load reads
// it; `savedAsRead` is cleared unless the check above accepts the line.
int32_t nextIntOf(std::istream& in, bool& savedAsRead);
double nextRealOf(std::istream& in, bool& savedAsRead);
bool nextYesNoOf(std::istream& in, bool& savedAsRead);

#endif  // HABITATS_MODEL_SAVED_FORM_H_
