#ifndef HABITATS_STORAGE_RUN_JOURNAL_RECORDS_H_
#define HABITATS_STORAGE_RUN_JOURNAL_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/home_list.h"
#include "storage/formats/checksum.h"
#include "storage/formats/journal_format.h"
#include "storage/run/save_file.h"

// What the run's journal holds, in the journal's frames: a header line that
// names the content of the save.dat that it extends, the record of each
// home added, as save.dat stores it, and, before each save replaces
// save.dat, a mark that names the content that save.dat is about to hold,
// by its length and XXH64 (16 hexadecimal digits):
//
//   extends SIZE HASH
//   saved SIZE HASH                 (a new file)
//   written SIZE HASH               (save.dat rewritten in place)
//   ...the SIZE bytes that it is rewritten with...
//
// The homes before a mark that save.dat's bytes match are in save.dat; the
// others are not. So a journal tells which of its homes to recover without
// comparing any home's text, whatever happened to save.dat's name, inode or
// times meanwhile (a copy, a touch, another file system). A save in place
// puts its whole new content in its mark, so that a crash that cuts the
// rewrite short can be mended from it: where save.dat matches nothing and
// the last mark is such a save's, its content is the register.
//
// A journal that an older version left names save.dat as a file instead:
//
//   extends DEVICE INODE SIZE SECONDS.NANOSECONDS [HOMES]
//   saved DEVICE INODE SIZE SECONDS.NANOSECONDS
//   written DEVICE INODE SIZE CRC32
//
// It is read by those rules still, and the marks that this version appends
// to it are of the content.

// The header line of a journal that extends save.dat of content `extended`.
std::string journalHeaderLine(const ContentId& extended);

// The mark of a save that is about to make save.dat hold content `saved`,
// in a new file.
std::string saveMark(const ContentId& saved);

// The mark of a save that is about to rewrite save.dat in place with
// `content`, of id `saved`.
std::string inPlaceMark(const ContentId& saved, std::string_view content);

// The marks that an older version wrote, for tests of the upgrade.
std::string olderHeaderLine(const SavedFile& extended);
std::string olderSaveMark(const SavedFile& saved);

// save.dat as the recovery finds it.
struct SaveFileNow {
  ContentId content;  // of its bytes as the load read them; of none when missing
  // For a journal of an older version's only:
  bool exists = false;
  SavedFile file;               // as currentSaveFile gives it
  std::optional<uint32_t> crc;  // the CRC-32 of its bytes, where they were read
};

// What a journal holds for the run that finds it.
struct JournalRecords {
  bool known = false;    // its header is one of this program's
  HomeList unsaved;      // the homes that save.dat does not hold, in order
  size_t leftOut = 0;    // records cut short or garbled, or that are no home
  bool changed = false;  // save.dat matches neither the header nor a mark: changed since
  // The content that save.dat must be given again: a save in place was the
  // last save, and save.dat matches nothing, as a crash that cut it short
  // leaves it. `unsaved` holds what that content does not.
  std::optional<std::string> restore;
  // With `restore`, the contents that the journal names before its mark
  // (its header's and its earlier marks'): one of them is what that save
  // was rewriting.
  std::vector<ContentId> restoredOver;
};

// Whether `text` holds a mark of an older version's save in place that may
// be `current`, whose bytes must then be read to tell.
bool needsSaveFileCrc(const JournalText& text, const SavedFile& current);

// Reads the homes and marks of `text` against `saveFile`; reads no file.
JournalRecords readJournalRecords(const JournalText& text, const SaveFileNow& saveFile);

// Whether `found`, save.dat's bytes, can only be a rewrite in place with
// `written` cut short, over a file of one of the contents `over`: they begin
// with `written` up to where the write reached, past its first line (the
// count of homes, which tells it from the old file's), then hold what is
// left of the old file, at its length; or they are the old file whole. Past
// both come only zeros, where a file's new length reached the disk and its
// bytes did not.
bool isCutShortRewrite(std::string_view found, std::string_view written,
                       const std::vector<ContentId>& over);

#endif  // HABITATS_STORAGE_RUN_JOURNAL_RECORDS_H_
