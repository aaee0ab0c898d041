#ifndef HABITATS_STORAGE_JOURNAL_RECORDS_H_
#define HABITATS_STORAGE_JOURNAL_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "model/home_list.h"
#include "storage/journal_format.h"
#include "storage/save_file.h"

// What the run's journal holds, in the journal's frames: a header line that
// names the save.dat that it extends, the record of each home added, as
// save.dat stores it, and, before each save replaces save.dat, a mark that
// names the file that save.dat is about to be:
//
//   extends DEVICE INODE SIZE SECONDS.NANOSECONDS [HOMES]
//   saved DEVICE INODE SIZE SECONDS.NANOSECONDS    (a new file)
//   written DEVICE INODE SIZE CRC32                 (save.dat rewritten in place)
//
// The homes before a mark that save.dat is are in save.dat; the others are
// not. So a journal tells which of its homes to recover without comparing
// any home's text. (HOMES, the count of the homes that save.dat held, is
// written by no run any more and ignored where an older one wrote it.)

// The header line of a journal that extends `extended`.
std::string journalHeaderLine(const SavedFile& extended);

// The mark of a save that is about to make save.dat the file `saved`.
std::string saveMark(const SavedFile& saved);

// What a journal holds for the run that finds it.
struct JournalRecords {
  bool known = false;    // its header is one of this program's
  HomeList unsaved;      // the homes that save.dat does not hold, in order
  size_t leftOut = 0;    // records cut short or garbled, or that are no home
  bool changed = false;  // save.dat has changed since, and no save of the journal's made it
};

// save.dat as the recovery finds it.
struct SaveFileNow {
  bool exists = false;
  SavedFile file;               // as currentSaveFile gives it
  std::optional<uint32_t> crc;  // the CRC-32 of its bytes, where they were read
};

// Whether `text` holds a mark of a save in place that may be `current`,
// whose bytes must then be read to tell.
bool needsSaveFileCrc(const JournalText& text, const SavedFile& current);

// Reads the homes and marks of `text` against `saveFile`; reads no file.
JournalRecords readJournalRecords(const JournalText& text, const SaveFileNow& saveFile);

#endif  // HABITATS_STORAGE_JOURNAL_RECORDS_H_
