#ifndef HABITATS_MODEL_WORDING_H_
#define HABITATS_MODEL_WORDING_H_

#include <cstddef>
#include <string>
#include <string_view>

// The wording that the messages of every layer share.

// "1 ONE" or "COUNT MANY".
std::string counted(size_t count, const char* one, const char* many);

// `text` as a message quotes what a user typed or a file held: between
// double quotes, every byte of its controls as \xHH, so that none reaches a
// terminal through standard error, cut after 60 bytes with a mark that says
// so.
std::string inQuotes(std::string_view text);

#endif  // HABITATS_MODEL_WORDING_H_
