#ifndef HABITATS_STORAGE_RECORD_READER_H_
#define HABITATS_STORAGE_RECORD_READER_H_

#include <cstddef>
#include <functional>
#include <string>

#include "storage/file_error.h"

// A save file is parsed one piece at a time, each piece ending where a record
// ends (the count line is a record of its own), so that a record is always
// read from the one in-memory stream that holds all of it, and memory stays
// small beside a large register.

// Appends up to `size` more bytes of the input to `bytes`; none at its end.
using ByteSource = std::function<FileError(std::string& bytes, size_t size)>;

// Gives the next piece of the input: whole records, or at its end all that is
// left. Empty once the whole input has been given.
using PieceSource = std::function<FileError(std::string& piece)>;

// The pieces of what `source` gives, read `readSize` bytes at a time, or more
// when one record is longer.
PieceSource recordPiecesOf(ByteSource source, size_t readSize);

// The pieces of `text`, which is all in memory already.
PieceSource recordPiecesOf(std::string text);

#endif  // HABITATS_STORAGE_RECORD_READER_H_
