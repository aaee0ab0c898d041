/*
 * Writes the header and mark lines of a journal and reads them back, to work out which journaled
 * homes save.dat still lacks. The lines go out through printf formats and come back through
 * matching scanf formats, so each pair must change together. Reading walks the records in order,
 * gathering homes and dropping those gathered when a mark matches save.dat. A caller first asks
 * needsSaveFileCrc whether save.dat's bytes must be read, then passes the CRC in SaveFileNow.
 */
#include "storage/journal_records.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "storage/record_pieces.h"
#include "storage/save_format.h"

namespace {

// %n stores the characters consumed and is not counted in sscanf's result; comparing it with the
// record's size rejects trailing bytes.
const char kSavedFormat[] = "saved %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "\n%n";
const char kWrittenFormat[] = "written %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNx32 "\n%n";

std::string formatted(const char* format, auto... values) {
  // Five 64-bit numbers take at most 20 characters each, so the longest line fits; snprintf would
  // cut a longer one.
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

const char kHeaderFormat[] =
    "extends %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "%n %" SCNu64 "%n";

// The header with or without the count of homes that older runs wrote.
bool parseHeaderLine(const std::string& line, SavedFile& extended) {
  uint64_t homes = 0;
  int beforeHomes = 0;
  int consumed = 0;
  int fields =
      std::sscanf(line.c_str(), kHeaderFormat, &extended.device, &extended.inode, &extended.size,
                  &extended.seconds, &extended.nanoseconds, &beforeHomes, &homes, &consumed);
  // "extends 1 2 300 5.000000042" gives 5 fields and beforeHomes 27, the whole line; with " 7"
  // added it gives 6 fields and consumed 29.
  return (fields == 6 && static_cast<size_t>(consumed) == line.size()) ||
         (fields == 5 && static_cast<size_t>(beforeHomes) == line.size());
}

bool isSaveFile(const SavedFile& mark, const SaveFileNow& now) {
  if (!now.exists || mark.device != now.file.device || mark.inode != now.file.inode ||
      mark.size != now.file.size) {
    return false;
  }
  // A mark in place carries a CRC instead of times. An empty `now.crc` equals no CRC, so unread
  // bytes never match.
  if (mark.inPlace) {
    return now.crc == mark.crc;
  }
  return mark.seconds == now.file.seconds && mark.nanoseconds == now.file.nanoseconds;
}

// The save that `record` marks, if it is a mark.
std::optional<SavedFile> parseMark(const std::string& record) {
  SavedFile saved;
  int consumed = 0;
  if (record.starts_with("saved ") &&
      std::sscanf(record.c_str(), kSavedFormat, &saved.device, &saved.inode, &saved.size,
                  &saved.seconds, &saved.nanoseconds, &consumed) == 5 &&
      static_cast<size_t>(consumed) == record.size()) {
    return saved;
  }
  saved.inPlace = true;
  if (record.starts_with("written ") &&
      std::sscanf(record.c_str(), kWrittenFormat, &saved.device, &saved.inode, &saved.size,
                  &saved.crc, &consumed) == 4 &&
      static_cast<size_t>(consumed) == record.size()) {
    return saved;
  }
  return std::nullopt;
}

// Appends the home that `record` holds to `homes`; false when it holds no
// whole home.
bool appendHome(const std::string& record, HomeList& homes) {
  if (std::count(record.begin(), record.end(), '\n') != kLinesPerRecord ||
      !record.ends_with('\n')) {
    return false;
  }
  HomeList one;
  // The count line "1" makes the record a complete save file of one home, so the save file's
  // parser checks it.
  LoadOutcome loaded = parseSaveFile(recordPiecesOf("1\n" + record), one);
  if (one.size() != 1 || loaded.damage == LoadOutcome::kDamaged ||
      loaded.damage == LoadOutcome::kPartlyWritten) {
    // A rejected parse may still have added homes to `one`; `homes` is untouched.
    releaseHomes(one);
    return false;
  }
  homes.splice(homes.end(), one);
  return true;
}

}  // namespace

std::string journalHeaderLine(const SavedFile& extended) {
  return formatted("extends %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64,
                   extended.device, extended.inode, extended.size, extended.seconds,
                   extended.nanoseconds);
}

std::string saveMark(const SavedFile& saved) {
  if (saved.inPlace) {
    return formatted("written %" PRIu64 " %" PRIu64 " %" PRId64 " %08" PRIx32 "\n", saved.device,
                     saved.inode, saved.size, saved.crc);
  }
  return formatted("saved %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64 "\n",
                   saved.device, saved.inode, saved.size, saved.seconds, saved.nanoseconds);
}

// Compares all but the CRC, so true means only that a mark may match.
bool needsSaveFileCrc(const JournalText& text, const SavedFile& current) {
  return std::any_of(text.records.begin(), text.records.end(),
                     [&current](const std::string& record) {
                       std::optional<SavedFile> mark = parseMark(record);
                       return mark && mark->inPlace && mark->device == current.device &&
                              mark->inode == current.inode && mark->size == current.size;
                     });
}

JournalRecords readJournalRecords(const JournalText& text, const SaveFileNow& saveFile) {
  JournalRecords found;
  SavedFile extended;
  if (!text.known || !parseHeaderLine(text.header, extended)) {
    return found;
  }
  found.known = true;
  found.leftOut = text.leftOut;
  bool marked = false;
  for (const std::string& record : text.records) {
    if (std::optional<SavedFile> mark = parseMark(record)) {
      // For home A, a mark, home B: a match leaves B unsaved, otherwise A and B both stay. A mark
      // that does not match is not counted as left out.
      if (isSaveFile(*mark, saveFile)) {
        // Every home before it is in save.dat.
        releaseHomes(found.unsaved);
        found.unsaved.clear();
        marked = true;
      }
    } else if (!appendHome(record, found.unsaved)) {
      ++found.leftOut;
    }
  }
  // With no matching mark, save.dat must still be the file that the header names.
  found.changed = !marked && !(saveFile.file == extended);
  return found;
}
