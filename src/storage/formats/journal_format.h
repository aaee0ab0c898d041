#ifndef HABITATS_STORAGE_FORMATS_JOURNAL_FORMAT_H_
#define HABITATS_STORAGE_FORMATS_JOURNAL_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text of a journal: a line that names the format and the journal's
// nonce, one header line of the writer's, then records, each framed with
// the nonce, its length and its CRC-32, so that one that a crash cut or
// garbled can be told from a whole one, and the whole records after it
// still be found:
//
//   habitats journal 2 NONCE
//   HEADER
//   record NONCE LENGTH CRC32
//   ...the record's LENGTH bytes...
//
// NONCE, 16 hexadecimal digits drawn at random when the journal is made,
// is known only to the journal: no text typed into a record can hold a
// frame of it, so that a reader that lost its place after a damaged record
// finds the next true frame in one pass over the bytes. An older version
// wrote format 1, "habitats journal 1" and frames "record LENGTH CRC32",
// which is still read.
//
// What the header and the records hold is the writer's: they are bytes here.

// What a journal's text holds.
struct JournalText {
  bool known = false;  // it starts as a journal of a known format
  // It holds nothing: no whole header, and no frame anywhere. A crash while
  // a journal is made leaves one, its header cut short or, on a file system
  // that keeps a file's length before its bytes, zeroed.
  bool holdsNothing = false;
  std::string nonce;                 // empty in format 1
  std::string header;                // the writer's header line
  size_t headerSize = 0;             // the bytes of the first two lines
  std::vector<std::string> records;  // the whole records, in order
  size_t leftOut = 0;                // the records cut short or garbled, left out
};

// A new nonce, drawn at random.
std::string newNonce();

// The first two lines of a journal of nonce `nonce` whose header line is
// `header`.
std::string journalStart(std::string_view nonce, std::string_view header);

// Whether `start`, the first bytes of a file, can begin a journal, or be
// one that a crash cut before its first line ended: enough of them to
// tell are kJournalStartBytes.
bool mayBeAJournal(std::string_view start);
inline constexpr size_t kJournalStartBytes = 19;

// The frame line that goes before a record of `length` bytes whose CRC-32
// is `crc`, in a journal of nonce `nonce`.
std::string frameLine(std::string_view nonce, size_t length, uint32_t crc);

// `record` framed, to be appended to a journal of nonce `nonce`.
std::string framedRecord(std::string_view nonce, std::string_view record);

// The most bytes that a frame line takes.
inline constexpr size_t kMostFrameLineBytes = 64;

// Parses a journal's whole text.
JournalText parseJournal(std::string_view text);

#endif  // HABITATS_STORAGE_FORMATS_JOURNAL_FORMAT_H_
