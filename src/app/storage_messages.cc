#include "app/storage_messages.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/visible_controls.h"
#include "model/wording.h"

namespace {

using Event = StorageEvent;

// "cannot OPERATION save.dat: REASON", for a failure of save.dat itself.
std::string failureMessage(const char* operation, const std::string& reason) {
  return std::string("habitats: cannot ") + operation + " save.dat: " + reason;
}

// Why the holder of a lock cannot be told, as the lock's message says it.
const char* holderUnknownWords(FileError::HolderUnknown why) {
  switch (why) {
    case FileError::kHolderKnown:
      return "";
    case FileError::kLocksUnreadable:
      return "/proc/locks cannot be read";
    case FileError::kHolderOutOfView:
      return "its process is not in this one's view";
    case FileError::kHolderNotTold:
      return "this system does not say who holds a lock";
    case FileError::kLockedFileGone:
      return "the file can no longer be examined";
    case FileError::kNoHolderShown:
      return "no holder is shown any more";
  }
  return "";
}

// Who holds the lock that `held` found taken.
std::string holderWords(const FileError& held) {
  std::string what = held.found.empty() ? "its folder" : held.found;
  std::string processId = std::to_string(held.holderId);
  if (held.finding == FileError::kHeldByThisProgram) {
    return "another run of habitats (pid " + processId + ") is using it";
  }
  if (held.finding == FileError::kHeldByProcess) {
    return "process " + processId +
           (held.holderCommand.empty() ? "" : " (" + held.holderCommand + ")") +
           " holds the lock on " + what;
  }
  return "another process holds the lock on " + what + ", and which one cannot be told here (" +
         holderUnknownWords(held.holderUnknown) + ")";
}

// What the program found, in the words of its messages; the system's own
// words where it found nothing itself.
std::string findingWords(const FileError& failure) {
  switch (failure.finding) {
    case FileError::kNoFinding:
      return failure.reason;
    case FileError::kNotRegular:
      return "not a regular file";
    case FileError::kIsFolder:
      return "is a folder";
    case FileError::kLinkNotFollowed:
      return "a link is not followed";
    case FileError::kLinkAtNotFollowed:
      return "a link at " + failure.found + " is not followed";
    case FileError::kOthersLinkInShared:
      return "a link of another user's in a folder that other users may write is not followed";
    case FileError::kOthersFileInShared:
      return "it is another user's file in a folder that all may write";
    case FileError::kAnotherRun:
      return "another run of habitats is using it";
    case FileError::kNameTaken:
      return "another file has taken the name";
    case FileError::kNameTakenFromNone:
      return "a file has taken the name, which named none";
    case FileError::kChangedWhileRead:
      return "it changed while it was read";
    case FileError::kAclKeptChanging:
      return "its ACL kept changing";
    case FileError::kAclNotCopied:
      return "no ACL is copied on Windows";
    case FileError::kFolderNotLockable:
      return "a folder cannot be locked on Windows";
    case FileError::kNonFileAtNotFollowed:
      return "a link or other non-file at " + failure.found + " is not followed";
    case FileError::kHeldByThisProgram:
    case FileError::kHeldByProcess:
    case FileError::kHeldByUnknown:
      return holderWords(failure);
  }
  return failure.reason;
}

// Why `failure` failed, with the lock file that refused, where one did.
std::string reasonWords(const FileError& failure) {
  std::string words = findingWords(failure);
  if (failure.lockFile.empty()) {
    return words;
  }
  return (failure.lockFileNotMade ? "its folder refused to make " + failure.lockFile
                                  : failure.lockFile) +
         ": " + words;
}

// "rename 'A' to 'B'": the step that failed, with its file.
std::string stepWords(const FileError& failure) {
  std::string file = quoted(failure.file);
  switch (failure.operation) {
    case FileError::kUnnamed:
      return "";
    case FileError::kCreate:
      return "create " + file;
    case FileError::kSetOwner:
      return "set the owner of " + file;
    case FileError::kSetGroup:
      return "set the group of " + file;
    case FileError::kSetPermissions:
      return "set the permissions of " + file;
    case FileError::kWrite:
      return "write " + file;
    case FileError::kSync:
      return "sync " + file;
    case FileError::kReserveSpace:
      return "reserve space for " + file;
    case FileError::kTruncate:
      return "truncate " + file;
    case FileError::kRename:
      return "rename " + file + " to " + quoted(failure.newName);
    case FileError::kSyncFolder:
      return "sync the folder of " + file;
    case FileError::kMarkSave:
      // Said so before steps were named: the journal's name as it is.
      return "mark the save in " + failure.file;
  }
  return "";
}

// "; HOMES kept in NAME.journal for the next start".
std::string keptNote(const char* homes, const std::string& journal) {
  return std::string("; ") + homes + " kept in " + journal + " for the next start";
}

// After a failed save at exit, where the homes added in this run are;
// nothing when the run added none.
std::string whereTheHomesAre(const Event& event) {
  size_t added = event.homes;
  size_t lost = event.inNoFile;
  if (added == 0) {
    return "";
  }
  if (lost == 0) {
    return keptNote("the homes added in this run are", event.file);
  }
  std::string which = lost == added
                          ? counted(lost, "home", "homes")
                          : std::to_string(lost) + " of the " + counted(added, "home", "homes");
  return "; " + which + " added in this run " + (lost == 1 ? "is" : "are") + " in no file";
}

// "; N of the M homes that the first line counts were not loaded".
std::string notLoaded(const LoadWarning& warning) {
  int64_t missing = warning.counted - warning.loaded;
  return "; " + std::to_string(missing) + " of the " +
         counted(static_cast<size_t>(warning.counted), "home", "homes") +
         " that the first line counts " + (missing == 1 ? "was" : "were") + " not loaded";
}

// ", and N more lines will be saved differently", where there are more.
std::string moreRewritten(const LoadWarning& warning) {
  int64_t more = warning.moreRewritten;
  if (more == 0) {
    return "";
  }
  return ", and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
         " will be saved differently";
}

// What a load found at its line, as said after "save.dat:N: ".
std::string loadFinding(const LoadWarning& warning) {
  switch (warning.kind) {
    case LoadWarning::kRewritten:
      return inQuotes(warning.read) + " will be saved as " + inQuotes(warning.saved) +
             moreRewritten(warning);
    case LoadWarning::kByteOrderMark:
      return "the byte-order mark before " + inQuotes(warning.read) + " will not be saved" +
             moreRewritten(warning);
    case LoadWarning::kUnknownKind:
      return "unknown kind of home " + inQuotes(warning.read) + notLoaded(warning);
    case LoadWarning::kEndsBeforeRecord:
      return "the file ends here, after " +
             counted(static_cast<size_t>(warning.loaded), "home", "homes") + notLoaded(warning);
    case LoadWarning::kEndsInsideRecord:
      return "the file ends inside this record" + notLoaded(warning);
    case LoadWarning::kNoCount:
      return inQuotes(warning.read) +
             " holds no number of homes; the lines after it were not loaded";
    case LoadWarning::kPastTheCount:
      return "the first line counts " +
             counted(static_cast<size_t>(warning.loaded), "home", "homes") +
             "; the lines from here on were not loaded";
    case LoadWarning::kUtf16:
      return "is UTF-16 text; habitats reads UTF-8";
  }
  return "";
}

// "save.dat:N: what", or "save.dat what" of the whole file, line 0.
std::string loadWarning(int64_t line, const std::string& what) {
  std::string where = line == 0 ? std::string(" ") : ":" + std::to_string(line) + ": ";
  return "habitats: warning: save.dat" + where + what +
         "; the file will be kept as save.dat.bak when the register is saved";
}

std::string recovered(const Event& event) {
  std::string message = "habitats: recovered " + counted(event.homes, "home", "homes") + " from " +
                        event.file + ", left by an earlier run";
  if (event.changed) {
    message +=
        "; save.dat had changed since, and they were added after its homes, which may already "
        "hold them";
  }
  if (event.leftOut > 0) {
    message += "; " + counted(event.leftOut, "record", "records") + " cut short or damaged " +
               (event.leftOut == 1 ? "was" : "were") + " left out, ";
    message += event.error.failed() ? "and the journal's bytes could not be copied aside (" +
                                          reasonWords(event.error) + ")"
                                    : "and the journal's bytes are kept in " + event.copy;
  }
  return message;
}

const char* journalStepWords(Event::JournalStep step) {
  switch (step) {
    case Event::JournalStep::kUse:
      return "use";
    case Event::JournalStep::kMake:
      return "make";
    case Event::JournalStep::kWrite:
      return "write";
    case Event::JournalStep::kSync:
      return "sync";
  }
  return "use";
}

std::string journalOff(const Event& event) {
  return std::string("habitats: warning: cannot ") + journalStepWords(event.step) + " " +
         event.file + " (" + reasonWords(event.error) +
         "); homes added from now on are kept only at exit";
}

std::string folderNotDurable(const Event& event) {
  return "habitats: warning: cannot sync the folder of " + event.file + " (" +
         reasonWords(event.error) +
         "); the journal and the save cannot be made durable in this folder, and a power cut may "
         "lose what they keep";
}

std::string saveBoundToFail(const Event& event) {
  std::string homes = event.kept ? "be kept in " + event.file + " for the next start" : "be lost";
  return "habitats: warning: save.dat cannot be saved at exit (" + failureWithStep(event.error) +
         "); the homes added in this run will " + homes;
}

std::string inPlaceUnprotected(const Event& event) {
  return "habitats: warning: save.dat is rewritten in place in this folder, and " + event.file +
         " cannot be made to keep its new content meanwhile: a kill or crash during the save at "
         "exit can damage save.dat";
}

// A save that makes a new file replaces one name, and the other names of a
// file with hard links go on naming its old bytes; a save in place changes
// the file that every name shares.
std::string otherNames(const Event& event) {
  const char* const kReplacesOneName =
      " (hard links); the save replaces this name only, and the other names keep the old register";
  const char* const kChangesEveryName =
      " (hard links); the save rewrites the file in place, so every name gets the new register";
  return "habitats: warning: save.dat has " +
         counted(event.otherNames, "other name", "other names") +
         (event.inPlace ? kChangesEveryName : kReplacesOneName);
}

// Why a save failed: the step and its failure, or, where another file took
// save.dat's name during the run, that, and that the file is left alone.
std::string saveFailure(const Event& event) {
  if (event.error.kind != FileError::kReplaced) {
    return failureWithStep(event.error);
  }
  return event.fileRead
             ? "it was replaced by another file during the run, and that file is left as it is"
             : "a file was made at its name during the run, which started without one, and that "
               "file is left as it is";
}

std::string registerFromJournal(const Event& event) {
  return loadWarning(1, "it matches no save of " + event.file +
                            ", and its last save was rewriting it in place: a crash may have cut "
                            "that short, so the register is read from the journal");
}

std::string tornSaveFileMended(const Event& event) {
  return "habitats: warning: save.dat:1: it matches no save of " + event.file +
         ", and its last save was rewriting it in place: a crash cut that short, so the register "
         "is read from the journal; its bytes are only that save's, cut short, and the next save "
         "mends it";
}

std::string restoreRefused(const Event& event) {
  return "habitats: cannot restore save.dat from " + event.file +
         ": its bytes are not only those of the save cut short there, and " +
         failureWithStep(event.error) +
         "; once this user may make files in its folder, the next start restores it";
}

std::string journalUnreadable(const Event& event) {
  return "habitats: cannot read " + event.file + ": " +
         (event.error.failed() ? reasonWords(event.error) : "not a journal of habitats");
}

// "cannot lock save.dat", "cannot use" or "cannot read" it, with the reason:
// the start could not hold save.dat or could not load it.
std::string saveFileRefused(const Event& event) {
  const char* step = "lock";
  if (event.kind == Event::kSaveFileUnreadable) {
    step = "read";
  } else if (event.kind == Event::kSaveFileUnusable || event.error.kind == FileError::kInUse) {
    step = "use";
  }
  return failureMessage(step, reasonWords(event.error));
}

// "cannot save save.dat", with why, then where the homes that the save did
// not hold are kept, if they are.
std::string saveFailed(const Event& event) {
  std::string message = failureMessage("save", saveFailure(event));
  if (event.kind == Event::kRecoveredSaveFailed) {
    return message + (event.kept ? keptNote("the homes recovered stay", event.file) : "");
  }
  return message + whereTheHomesAre(event);
}

// "cannot use NAME.journal: it is bob's file; bob's next run of habitats
// here, or its removal, frees it", the user named by number where the
// system cannot name them; "cannot read", with the reason, where it could
// not be read.
std::string otherUsersJournal(const Event& event) {
  std::string whose =
      (event.ownerName.empty() ? "user " + std::to_string(event.owner) : event.ownerName) + "'s";
  bool unreadable = event.error.failed();
  return std::string("habitats: cannot ") + (unreadable ? "read " : "use ") + event.file +
         ": it is " + whose + " file" + (unreadable ? " (" + reasonWords(event.error) + ")" : "") +
         "; " + whose + " next run of habitats here, or its removal, frees it";
}

}  // namespace

std::string failureWithStep(const FileError& failure) {
  std::string step = stepWords(failure);
  std::string words =
      step.empty() ? reasonWords(failure) : "cannot " + step + ": " + reasonWords(failure);
  return failure.keepingBackup ? "keeping its old content as save.dat.bak failed: " + words : words;
}

std::string storageMessage(const StorageEvent& event) {
  switch (event.kind) {
    case Event::kLockFailed:
    case Event::kSaveFileUnusable:
    case Event::kSaveFileUnreadable:
      return saveFileRefused(event);
    case Event::kLoadWarning:
      return loadWarning(event.warning.line, loadFinding(event.warning));
    case Event::kRegisterFromJournal:
      return registerFromJournal(event);
    case Event::kTornSaveFileMended:
      return tornSaveFileMended(event);
    case Event::kRestoreRefused:
      return restoreRefused(event);
    case Event::kFolderNotDurable:
      return folderNotDurable(event);
    case Event::kJournalUnreadable:
      return journalUnreadable(event);
    case Event::kOtherUsersJournal:
      return otherUsersJournal(event);
    case Event::kJournalOff:
      return journalOff(event);
    case Event::kRecovered:
      return recovered(event);
    case Event::kSaveBoundToFail:
      return saveBoundToFail(event);
    case Event::kInPlaceUnprotected:
      return inPlaceUnprotected(event);
    case Event::kOtherNames:
      return otherNames(event);
    case Event::kSaveFailed:
    case Event::kRecoveredSaveFailed:
      return saveFailed(event);
    case Event::kKeptForNextStart:
      return "habitats: the homes added in this run are kept in " + event.file +
             " for the next start";
  }
  return "";
}
