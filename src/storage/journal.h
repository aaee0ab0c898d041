#ifndef HABITATS_STORAGE_JOURNAL_H_
#define HABITATS_STORAGE_JOURNAL_H_

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_error.h"
#include "storage/system_file.h"

// A journal file, to which records are written as they come and made
// durable in groups. What the records hold, and when to make, sync, reset
// or remove the file, is the caller's.

struct JournalFile {
  enum State {
    kNone,  // no journal of this run's
    kOpen,  // records go to it
    kOff,   // no more records go to it; still open, if it was, for a last one
  };

  State state = kNone;
  Descriptor file;          // open to append, while this run has a journal
  uint64_t headerSize = 0;  // where its records begin
  bool unsynced = false;    // records written since the last sync
};

// Makes the new file `path` holding `header`, made whole under a name of
// its own and named without replacing anything, then opens it to append;
// the owner, where this user may, and the permission bits of `like`.
FileError createJournal(JournalFile& journal, const std::filesystem::path& path,
                        const std::string& header, const std::optional<struct stat>& like);

// Opens the existing journal `path` to append to it; `read` is the file as
// it was read, which the name must still give.
FileError reopenJournal(JournalFile& journal, const std::filesystem::path& path,
                        const struct stat& read, uint64_t headerSize);

// Writes `bytes` at the journal's end.
FileError writeToJournal(JournalFile& journal, std::string_view bytes);

// Makes every record written durable.
FileError syncJournal(JournalFile& journal);

// Drops every record, keeping the header, durably.
FileError resetJournal(JournalFile& journal);

// Whether `path` still names the journal's file.
bool journalIsAt(const JournalFile& journal, const std::filesystem::path& path);

// Closes the journal, if it is open, and leaves it in `state`.
void closeJournal(JournalFile& journal, JournalFile::State state);

// Reads the open journal `file`: only its first bytes, when they cannot
// begin a journal, else all of it.
FileError readJournal(const Descriptor& file, std::string& text);

#endif  // HABITATS_STORAGE_JOURNAL_H_
