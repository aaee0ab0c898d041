#ifndef HABITATS_STORAGE_RUN_OLDER_JOURNAL_H_
#define HABITATS_STORAGE_RUN_OLDER_JOURNAL_H_

#include <cstdint>
#include <optional>
#include <string>

#include "storage/formats/journal_format.h"

// The journal of the previous format, "habitats journal 1", which names
// save.dat as a file rather than by its content:
//
//   extends DEVICE INODE SIZE SECONDS.NANOSECONDS [HOMES]
//   saved DEVICE INODE SIZE SECONDS.NANOSECONDS
//   written DEVICE INODE SIZE CRC32
//
// A run after the upgrade still reads such a journal by those rules, and
// the marks that it appends to one are of the content.

// save.dat as the previous format names it: the file, not its content.
struct SavedFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t seconds = 0;  // a new file's time of last change
  int64_t nanoseconds = 0;
  bool inPlace = false;  // save.dat itself rewritten, to hold bytes of this CRC-32
  uint32_t crc = 0;

  bool operator==(const SavedFile&) const = default;
};

// The header line and the save mark of the previous format, which only the
// tests of the upgrade write.
std::string olderHeaderLine(const SavedFile& extended);
std::string olderSaveMark(const SavedFile& saved);

// The file that `line` names, if it is a header line of the previous format,
// with or without the count of homes that the oldest runs wrote.
std::optional<SavedFile> parseOlderHeaderLine(const std::string& line);

// The file that `record` names, if it is a save mark of the previous format.
std::optional<SavedFile> parseOlderMark(const std::string& record);

// Whether `mark` names save.dat as it is now, the file `now` with bytes of
// the CRC-32 `crc` where they were read.
bool isOlderSaveFile(const SavedFile& mark, const SavedFile& now,
                     const std::optional<uint32_t>& crc);

// Whether `text` holds a mark of a save in place of the previous format that
// may be `current`, whose bytes must then be read to tell.
bool needsSaveFileCrc(const JournalText& text, const SavedFile& current);

#endif  // HABITATS_STORAGE_RUN_OLDER_JOURNAL_H_
