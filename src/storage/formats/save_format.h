#ifndef HABITATS_STORAGE_FORMATS_SAVE_FORMAT_H_
#define HABITATS_STORAGE_FORMATS_SAVE_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/home_list.h"
#include "storage/files/file_error.h"
#include "storage/formats/byte_source.h"
#include "storage/formats/checksum.h"
#include "storage/formats/record_pieces.h"

// The text of a save file: a line with the number of homes, then a record
// for each, starting with its kind's tag. Nothing here touches a file or
// says anything; what a load finds comes back as values, among them each
// line that the next save would write back differently.

// Something that a load found which the next save would not give back, at
// `line` of the file (counted from 1), or the whole file for line 0. Each
// kind names the fields that it sets; the others keep their defaults.
struct LoadWarning {
  enum Kind {
    kRewritten,         // read, saved, moreRewritten: a line that the save writes differently
    kByteOrderMark,     // read (the count line), moreRewritten: a mark that the save drops
    kUnknownKind,       // read (the tag), loaded, counted: the load stops at this record
    kEndsBeforeRecord,  // loaded, counted: the file ends where a record should start
    kEndsInsideRecord,  // loaded, counted: the file ends inside a record
    kNoCount,           // read (the count line): the first line holds no number
    kPastTheCount,      // loaded (all that the first line counts): lines follow the records
    kUtf16,             // line 0: the file is UTF-16 text
  };

  Kind kind = kRewritten;
  int64_t line = 0;
  std::string read{};         // the line as the file holds it, line end aside
  std::string saved{};        // that line as the next save writes it
  int64_t moreRewritten = 0;  // further lines that the save writes differently
  int64_t loaded = 0;         // the homes loaded before this line
  int64_t counted = 0;        // the homes that the first line counts

  friend bool operator==(const LoadWarning&, const LoadWarning&) = default;
};

// What a load did.
struct LoadOutcome {
  enum Damage {
    kNone,
    kRewritten,      // every home loaded, but some lines would be saved differently
    kDamaged,        // lines that are no home's: an unknown kind, lines past the count
    kPartlyWritten,  // the file ends before the homes that it counts
  };

  FileError readFailure;              // the input could not be read to its end
  Damage damage = kNone;              // kRewritten gives way to the other two
  std::vector<LoadWarning> warnings;  // in line order
  ContentId content;                  // of the bytes read; set by the load of a file
};

// A new, empty home of the kind that `tag` names, or null for no kind.
Habitat* newHomeOfKind(std::string_view tag);

// Appends the homes that the save file given by `pieces` holds to `homes`,
// up to the first line that is no part of a home.
LoadOutcome parseSaveFile(const PieceSource& pieces, HomeList& homes);

// The content of the save file for `homes`, some hundred records a chunk.
// `homes` must outlive the source.
ContentSource saveFileOf(const HomeList& homes);

#endif  // HABITATS_STORAGE_FORMATS_SAVE_FORMAT_H_
