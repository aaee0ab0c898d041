#ifndef HABITATS_STORAGE_JOURNAL_FORMAT_H_
#define HABITATS_STORAGE_JOURNAL_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/habitat.h"

// The text of a journal: the homes that a run added to save.dat, each as its
// six-line save-file record, readable by a person, framed so that a record
// that a crash cut or garbled can be told from a whole one:
//
//   habitats journal 1
//   extends DEVICE INODE SIZE SECONDS.NANOSECONDS HOMES
//   record LENGTH CRC32
//   ...the record's six lines, LENGTH bytes in all...
//
// The second line names the save.dat that the journal extends, as it was
// when the journal was made (all 0 for none), and the number of homes that
// the register then held.

// The save.dat that a journal extends.
struct SavedFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  uint64_t homes = 0;

  bool operator==(const SavedFileIdentity&) const = default;
};

// What a journal holds.
struct JournalContent {
  bool known = false;                // the header is a journal's of this program
  SavedFileIdentity extends;         // as its second line names it
  std::vector<std::string> records;  // the whole records, in order, each six lines
  bool lastLeftOut = false;          // the records end with one cut short or garbled
};

// The two header lines of a journal that extends `identity`.
std::string journalHeader(const SavedFileIdentity& identity);

// The framed record of `home`.
std::string journalRecord(const Habitat& home);

// Parses a journal's whole text.
JournalContent parseJournal(std::string_view text);

// The CRC-32 (as zlib and PNG compute it) of `bytes`.
uint32_t crc32Of(std::string_view bytes);

#endif  // HABITATS_STORAGE_JOURNAL_FORMAT_H_
