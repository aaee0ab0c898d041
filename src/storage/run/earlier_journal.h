#ifndef HABITATS_STORAGE_RUN_EARLIER_JOURNAL_H_
#define HABITATS_STORAGE_RUN_EARLIER_JOURNAL_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/home_list.h"
#include "storage/files/file_error.h"
#include "storage/files/file_system.h"
#include "storage/formats/journal_format.h"
#include "storage/formats/save_format.h"
#include "storage/run/journal_records.h"

// The journal that an earlier run left beside save.dat, as the start reads
// it, and what the recovery does with its bytes. What the run's journal
// becomes with it is the Journal's to decide.

// What the start finds at the journal's name.
struct EarlierJournal {
  enum Kind {
    kNone,          // no file
    kUnsafe,        // a link or not a regular file, of the user's or save.dat's owner's: not read
    kOtherUsers,    // another user's file, or one of theirs that cannot be read
    kHoldsNothing,  // as a crash leaves one being made: nothing, as this program makes it
    kUnreadable,    // it cannot be read, or is not a journal of habitats
    kRead,
  };
  Kind kind = kNone;
  FileError why;       // why it is unsafe or unreadable; none for what is not a journal
  uint64_t owner = 0;  // the user whose file it is, for kOtherUsers
  FileStatus read;     // the file as it was read
  std::string bytes;
  JournalText text;
  JournalRecords records;  // read against save.dat as `loaded` gave it
};

// Reads the journal at `path`, never through a link, and only where it is a
// regular file of this user's or of the owner of save.dat (`saveOwner`),
// told first by its name, then by the file opened, which decides; another
// user's file is kOtherUsers, and so is a journal of theirs that cannot
// be read.
EarlierJournal readEarlierJournal(FileSystem& files, const std::filesystem::path& path,
                                  const std::optional<OwnerId>& saveOwner,
                                  const LoadOutcome& loaded);

// Writes `bytes`, a journal's as they were read, damaged records and all,
// to a new file beside `path`, as private as the journal, named in
// `keptAs`; why they cannot be kept, if they cannot.
FileError keepDamagedCopy(FileSystem& files, const std::filesystem::path& path,
                          const std::string& bytes, std::string& keptAs);

// Takes `content`, which a save in place was writing when save.dat was last
// seen, for the register in `homes` and `loaded`, in place of what save.dat
// holds now: that is kept as save.dat.bak by the save that follows, as a
// damaged file is; the load's warnings with it.
void takeInPlaceContent(const std::string& content, HomeList& homes, LoadOutcome& loaded);

#endif  // HABITATS_STORAGE_RUN_EARLIER_JOURNAL_H_
