#ifndef HABITATS_STORAGE_JOURNAL_FORMAT_H_
#define HABITATS_STORAGE_JOURNAL_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text of a journal: a line that names the format, one header line of
// the writer's, then records, each framed with its length and checksum so
// that one that a crash cut or garbled can be told from a whole one, and
// the whole records after it still be found:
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
  size_t leftOut = 0;                // the records cut short or garbled, left out
};

// The first two lines of a journal whose header line is `header`.
std::string journalHeader(std::string_view header);

// Whether `start`, the first bytes of a file, can begin a journal: enough of
// them to tell are those of journalHeader's first line.
bool mayBeAJournal(std::string_view start);
inline constexpr size_t kJournalStartBytes = 19;

// The frame line that goes before a record of `length` bytes whose CRC-32
// is `crc`.
std::string frameLine(size_t length, uint32_t crc);

// `record` framed, to be appended to a journal.
std::string framedRecord(std::string_view record);

// Parses a journal's whole text.
JournalText parseJournal(std::string_view text);

#endif  // HABITATS_STORAGE_JOURNAL_FORMAT_H_
