#ifndef HABITATS_STORAGE_JOURNAL_FORMAT_H_
#define HABITATS_STORAGE_JOURNAL_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text of a journal: a line that names the format, one header line of
// the writer's, then records, each framed with its length and checksum so
// that one that a crash cut or garbled can be told from a whole one:
//
//   habitats journal 1
//   HEADER
//   record LENGTH CRC32
//   ...the record's LENGTH bytes...
//
// What the header and the records hold is the writer's: they are bytes here.

// What a journal's text holds.
struct JournalText {
  bool known = false;                // it starts as a journal of this format
  std::string header;                // the writer's header line
  std::vector<std::string> records;  // the whole records, in order
  bool lastLeftOut = false;          // the records end with one cut short or garbled
};

// The first two lines of a journal whose header line is `header`.
std::string journalHeader(std::string_view header);

// `record` framed, to be appended to a journal.
std::string framedRecord(std::string_view record);

// Parses a journal's whole text.
JournalText parseJournal(std::string_view text);

// The CRC-32 (as zlib and PNG compute it) of `bytes`.
uint32_t crc32Of(std::string_view bytes);

#endif  // HABITATS_STORAGE_JOURNAL_FORMAT_H_
