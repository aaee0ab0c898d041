#ifndef HABITATS_STORAGE_JOURNAL_H_
#define HABITATS_STORAGE_JOURNAL_H_

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_error.h"
#include "storage/system_file.h"

// A journal file, to which records are appended as they come and made
// durable in groups. What the records hold, and when to make, sync or
// remove the file, is the caller's.

struct JournalFile {
  enum State { kNotMade, kOpen, kOff };

  State state = kNotMade;
  Descriptor file;        // open for appending while kOpen
  std::string unwritten;  // records appended but not yet written
  bool unsynced = false;  // records appended since the last sync
  bool written = false;   // some record has reached the file
};

// Makes the new file `path` holding `header`, made whole under a name of
// its own and named without replacing anything, then opens it to append;
// the owner, where this user may, and the permission bits of `like`.
FileError createJournal(JournalFile& journal, const std::filesystem::path& path,
                        const std::string& header, const std::optional<struct stat>& like);

// Adds `record` to the records to write.
void appendToJournal(JournalFile& journal, std::string_view record);

// Whether enough records wait in memory to be written now.
bool journalBufferIsFull(const JournalFile& journal);

// Writes the records that wait in memory.
FileError writeJournal(JournalFile& journal);

// Makes every record written durable.
FileError syncJournal(JournalFile& journal);

// Forgets the file: closes it and drops what waits, with `state`.
void closeJournal(JournalFile& journal, JournalFile::State state);

// The whole text of the journal `path`.
FileError readJournal(const std::filesystem::path& path, std::string& text);

#endif  // HABITATS_STORAGE_JOURNAL_H_
