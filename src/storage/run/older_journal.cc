/*
 * Turns a SavedFile into the text of a header line or mark and back, and compares one read back
 * with save.dat as it is now. A mark of a rewrite in place carries a CRC-32 instead of a time, so
 * needsSaveFileCrc has to be asked before isOlderSaveFile: without the checksum no such mark can
 * match. No state is kept between calls.
 */
#include "storage/run/older_journal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "storage/formats/text_lines.h"
#include "storage/run/journal_records.h"

namespace {

const char kOlderSavedFormat[] =
    "saved %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "\n%n";
const char kOlderWrittenFormat[] = "written %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNx32 "\n%n";
// Each %n stores the length read so far and is not counted in sscanf's result; the second is not
// reached when the count of homes is missing.
const char kOlderHeaderFormat[] =
    "extends %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "%n %" SCNu64 "%n";

}  // namespace

std::string olderHeaderLine(const SavedFile& extended) {
  return formatted("extends %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64,
                   extended.device, extended.inode, extended.size, extended.seconds,
                   extended.nanoseconds);
}

std::string olderSaveMark(const SavedFile& saved) {
  if (saved.inPlace) {
    return formatted("written %" PRIu64 " %" PRIu64 " %" PRId64 " %08" PRIx32 "\n", saved.device,
                     saved.inode, saved.size, saved.crc);
  }
  return formatted("saved %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64 "\n",
                   saved.device, saved.inode, saved.size, saved.seconds, saved.nanoseconds);
}

std::optional<SavedFile> parseOlderHeaderLine(const std::string& line) {
  SavedFile extended;
  uint64_t homes = 0;
  int beforeHomes = 0;
  int consumed = 0;
  int fields = std::sscanf(line.c_str(), kOlderHeaderFormat, &extended.device, &extended.inode,
                           &extended.size, &extended.seconds, &extended.nanoseconds, &beforeHomes,
                           &homes, &consumed);
  // "extends 1 2 30 4.000000005" gives 5 fields and beforeHomes 26, its whole length; with " 7"
  // after it, 6 fields and consumed 28. Trailing text fails both tests.
  if ((fields == 6 && static_cast<size_t>(consumed) == line.size()) ||
      (fields == 5 && static_cast<size_t>(beforeHomes) == line.size())) {
    return extended;
  }
  return std::nullopt;
}

std::optional<SavedFile> parseOlderMark(const std::string& record) {
  SavedFile saved;
  // The prefix is tested first because a space in a scanf format also matches nothing: "saved1 2"
  // would pass for "saved 1 2".
  if (record.starts_with("saved ") &&
      readsWhole(record, kOlderSavedFormat, 5, &saved.device, &saved.inode, &saved.size,
                 &saved.seconds, &saved.nanoseconds)) {
    return saved;
  }
  // A "written" mark has no time, so seconds and nanoseconds stay 0 here.
  saved.inPlace = true;
  if (record.starts_with("written ") && readsWhole(record, kOlderWrittenFormat, 4, &saved.device,
                                                   &saved.inode, &saved.size, &saved.crc)) {
    return saved;
  }
  return std::nullopt;
}

bool isOlderSaveFile(const SavedFile& mark, const SavedFile& now,
                     const std::optional<uint32_t>& crc) {
  if (mark.device != now.device || mark.inode != now.inode || mark.size != now.size) {
    return false;
  }
  if (mark.inPlace) {
    // An empty `crc` equals no number, not even 0, so bytes that were not read never match.
    return crc == mark.crc;
  }
  return mark.seconds == now.seconds && mark.nanoseconds == now.nanoseconds;
}

bool needsSaveFileCrc(const JournalText& text, const SavedFile& current) {
  return std::any_of(text.records.begin(), text.records.end(),
                     [&current](const std::string& record) {
                       // A record that the current format reads as its mark is none of this one's.
                       std::optional<SavedFile> file =
                           isContentMark(record) ? std::nullopt : parseOlderMark(record);
                       // Device, inode and size are compared first, so that a mark of another file
                       // costs no reading of save.dat.
                       return file && file->inPlace && file->device == current.device &&
                              file->inode == current.inode && file->size == current.size;
                     });
}
