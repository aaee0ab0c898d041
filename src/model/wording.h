#ifndef HABITATS_MODEL_WORDING_H_
#define HABITATS_MODEL_WORDING_H_

#include <cstddef>
#include <string>

// The wording that the messages of every layer share.

// "1 ONE" or "COUNT MANY".
std::string counted(size_t count, const char* one, const char* many);

#endif  // HABITATS_MODEL_WORDING_H_
