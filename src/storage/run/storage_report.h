#ifndef HABITATS_STORAGE_RUN_STORAGE_REPORT_H_
#define HABITATS_STORAGE_RUN_STORAGE_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/files/file_error.h"
#include "storage/formats/save_format.h"

// One thing that a step of the storage found, as data: what happened, and
// the failure, the file and the counts that it concerns. The words that tell
// a user of it are chosen above the storage. Each kind names the fields that
// it sets; the others keep their defaults.
struct StorageEvent {
  enum Kind {
    kLockFailed,           // error: the run's lock was not taken (kInUse: another holds it)
    kSaveFileUnusable,     // error: save.dat may not be used, and the run ends
    kSaveFileUnreadable,   // error: save.dat exists but cannot be read, and the run ends
    kLoadWarning,          // warning: a line that the next save would not give back
    kRegisterFromJournal,  // file: the journal whose content replaces a save cut short
    kTornSaveFileMended,   // file: the same, over bytes of that save's alone, kept by no backup
    kRestoreRefused,       // error (the backup's), file: the same, refused; the run ends
    kFolderNotDurable,     // file, error: the journal's folder cannot be synced
    kJournalUnreadable,    // file, error (none: not a journal of the program)
    kOtherUsersJournal,    // file, owner, ownerName, error (none: not read): the run ends
    kJournalOff,           // step, file, error: homes are kept only at exit from now on
    kRecovered,            // file, homes, changed, leftOut, copy or error (copy failed)
    kSaveBoundToFail,      // error, file, kept: the check of the save at exit failed
    kInPlaceUnprotected,   // file: a save in place that no journal can protect
    kOtherNames,           // otherNames, inPlace: save.dat's hard links
    kSaveFailed,           // error, homes added, inNoFile, kept in file, fileRead
    kRecoveredSaveFailed,  // error, kept in file, fileRead: the save of the homes recovered failed
    kKeptForNextStart,     // file: the homes added are in the journal for the next start
  };

  // What the journal was doing when it was turned off.
  enum class JournalStep { kUse, kMake, kWrite, kSync };

  Kind kind = kLockFailed;
  FileError error{};
  std::string file{};  // the journal, for every kind that names a file
  JournalStep step = JournalStep::kUse;
  LoadWarning warning{};
  size_t homes = 0;         // recovered, or added in this run
  size_t inNoFile = 0;      // of the homes added, those that no file holds
  size_t leftOut = 0;       // records of the journal cut short or damaged
  uint64_t otherNames = 0;  // save.dat's hard links
  uint64_t owner = 0;       // the user whose file it is
  std::string ownerName{};  // that user's name, empty where the system cannot tell it
  bool changed = false;     // save.dat changed since the journal was written
  bool kept = false;        // the homes are, or will be, kept in `file`
  std::string copy{};       // where the damaged journal's bytes are kept
  bool inPlace = false;     // the save rewrites save.dat in place, which its other names share
  // The run read a file at save.dat, else none: what another file that took
  // the name (an error of kReplaced) took it from.
  bool fileRead = false;
};

// What a step of the storage found, in order, and whether the run must end,
// with which exit status.
struct StorageReport {
  std::vector<StorageEvent> events;
  std::optional<int> endStatus;
};

#endif  // HABITATS_STORAGE_RUN_STORAGE_REPORT_H_
