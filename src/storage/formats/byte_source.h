#ifndef HABITATS_STORAGE_FORMATS_BYTE_SOURCE_H_
#define HABITATS_STORAGE_FORMATS_BYTE_SOURCE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "storage/files/file_error.h"

// The ways that bytes flow through storage, as callbacks, so that a file
// is read or written a part at a time and memory stays small beside a large
// register.

// Appends up to `size` more bytes of some input to `bytes`; none at its end.
using ByteSource = std::function<FileError(std::string& bytes, size_t size)>;

// Fills `chunk`, empty on entry, with the next part of a file's new content;
// leaves it empty when there is no more.
using ContentSource = std::function<FileError(std::string& chunk)>;

// Takes the next bytes of some output.
using ByteSink = std::function<FileError(std::string_view bytes)>;

#endif  // HABITATS_STORAGE_FORMATS_BYTE_SOURCE_H_
