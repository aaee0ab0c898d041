#ifndef HABITATS_STORAGE_FORMATS_RECORD_PIECES_H_
#define HABITATS_STORAGE_FORMATS_RECORD_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "storage/files/file_error.h"
#include "storage/formats/byte_source.h"

// A save file is parsed one piece at a time, each piece ending where a record
// ends (the count line is a piece's record of its own), so that each record
// is read from the one in-memory stream that holds all of it. The pieces
// come with CR LF line ends as plain line feeds, so that what is parsed has
// one kind of line end.

// The lines of one record of a save file.
inline constexpr int64_t kLinesPerRecord = 6;

// Gives the next piece of the input: whole records, or at its end all that is
// left. Empty once the whole input has been given.
using PieceSource = std::function<FileError(std::string& piece)>;

// The pieces of what `source` gives, read `readSize` bytes at a time, or more
// when one record is longer.
PieceSource recordPiecesOf(ByteSource source, size_t readSize);

// The pieces of `text`, which is all in memory already.
PieceSource recordPiecesOf(std::string text);

#endif  // HABITATS_STORAGE_FORMATS_RECORD_PIECES_H_
