/*
 * Carries one run's register from start to exit: it takes the lock, loads save.dat and merges what
 * an earlier journal kept, journals each added home, and saves at close. The steps pass their
 * messages and end status back in a StorageReport and print nothing. They share the lock, the held
 * save file, the journal and keepOldFile, which open sets from the load and each save reads. Call
 * lock before open, since open cleans up and recovers only while the lock is held. An ending in
 * open or close goes through endRun, which gives up the save file and then the lock.
 */
#include "storage/run_storage.h"

#include <string>

#include "storage/file_names.h"
#include "storage/file_replace.h"
#include "storage/save_file.h"
#include "storage/save_format.h"
#include "storage/text_lines.h"

namespace {

// The promise of a backup holds because the parser sets a damage kind with each warning it adds,
// and open turns that into keepOldFile.
std::string loadWarning(const LoadWarning& warning) {
  return joined({"habitats: warning: ", kSaveFileName, ":", std::to_string(warning.line), ": ",
                 warning.what, "; the file will be kept as ", kBackupFileName,
                 " when the register is saved"});
}

std::string failureMessage(const char* operation, const std::string& reason) {
  return joined({"habitats: cannot ", operation, " ", kSaveFileName, ": ", reason});
}

// A save replaces one name; the other names of a file with hard links go on
// naming its old bytes.
std::string otherNamesWarning(uint64_t others) {
  const char* const kReplacesOneName =
      " (hard links); the save replaces this name only, and the other names keep the old register";
  return joined({"habitats: warning: ", kSaveFileName, " has ",
                 counted(others, "other name", "other names"), kReplacesOneName});
}

// Either handle is enough: takeRunLock may end up holding the folder alone, the lock file alone,
// or both.
bool isHeld(const RunLock& lock) { return lock.folder || lock.file; }

}  // namespace

RunStorage::RunStorage() : RunStorage(platformFileSystem()) {}

RunStorage::RunStorage(FileSystem& files) : files(files), journal(files) {}

StorageReport RunStorage::lock() {
  StorageReport report;
  FileError failure = takeRunLock(files, kSaveFileName, runLock);
  if (failure.failed()) {
    // No run goes on unlocked: another one could save over its homes.
    report.messages.push_back(
        failureMessage(failure.kind == FileError::kInUse ? "use" : "lock", failure.reason));
    report.endStatus = 1;
    return report;
  }
  // Reached only once the lock is taken; a run that was refused has already returned.
  journal.allowMaking();
  return report;
}

StorageReport RunStorage::open(HomeList& homes) {
  StorageReport report;
  // Not reported yet, because a missing save.dat is a failure too: mustNotUse lets kMissing pass,
  // and the run starts with no homes loaded.
  FileError held = holdSaveFile(files, saveFile);
  FileError unusable = checkUsable(files, saveFile);
  if (unusable.failed()) {
    report.messages.push_back(failureMessage("use", unusable.reason));
    report.endStatus = endRun(1);
    return report;
  }
  std::optional<FileStatus> heldStatus;
  if (saveFile.file) {
    heldStatus = saveFile.status;
  }
  // Must come before the first use of journal.path() below, in checkDurable and in the removal of
  // leftovers.
  journal.placeBeside(saveFile.target, heldStatus);
  LoadOutcome loaded;
  loaded.readFailure = held;
  if (!held.failed()) {
    loaded = loadHomes(*saveFile.file, homes);
  }
  if (mustNotUse(loaded)) {
    report.messages.push_back(failureMessage("read", loaded.readFailure.reason));
    report.endStatus = endRun(1);
    return report;
  }
  checkDurable(report);
  StorageReport recovered;
  Journal::Recovery recovery = Journal::Recovery::kNothing;
  // Without the lock, a temporary found here could belong to another run that is saving right now.
  if (isHeld(runLock)) {
    // A leftover that cannot be removed does no harm: each save makes a
    // temporary name of its own.
    static_cast<void>(removeLeftoversOfKilledSaves(files));
    static_cast<void>(removeLeftoverTemporaries(files, journal.path()));
    // Said after the load's warnings, of save.dat as it is once mended.
    recovery = journal.recover(homes, loaded, recovered);
  }
  for (const LoadWarning& warning : loaded.warnings) {
    report.messages.push_back(loadWarning(warning));
  }
  report.messages.insert(report.messages.end(), recovered.messages.begin(),
                         recovered.messages.end());
  if (recovery == Journal::Recovery::kRefused) {
    report.endStatus = endRun(1);
    return report;
  }
  // Set before saveRecovered and checkSave, which both depend on it.
  keepOldFile = mustKeepOldFile(loaded);
  if (recovery == Journal::Recovery::kRecovered) {
    saveRecovered(homes, report);
  }
  checkSave(report);
  return report;
}

StorageReport RunStorage::homeAdded(const Habitat& home) {
  StorageReport report;
  journal.add(home, report);
  return report;
}

bool RunStorage::unsynced() const { return journal.unsynced(); }

StorageReport RunStorage::sync() {
  StorageReport report;
  journal.sync(report);
  return report;
}

StorageReport RunStorage::close(const HomeList& homes) {
  // Synced before the save, so that if the save fails the journaled homes are already as durable
  // as the journal can make them.
  StorageReport report = sync();
  FileError failure = save(homes);
  if (failure.failed()) {
    std::string keptIn =
        journal.holdsUnsavedHomes() ? journal.keptNote("the homes added in this run are") : "";
    report.messages.push_back(failureMessage("save", failure.reason) + keptIn);
  } else {
    // Ended only after a successful save and while the lock is still held; endRun comes last.
    journal.end();
  }
  report.endStatus = endRun(failure.failed() ? 1 : 0);
  return report;
}

// Once saved, the file that needed a backup is the program's own.
void RunStorage::saveRecovered(const HomeList& homes, StorageReport& report) {
  // A failure here does not end the run: the journal and keepOldFile stay as they are, and close
  // tries the save again.
  FileError failure = save(homes);
  if (failure.failed()) {
    report.messages.push_back(failureMessage("save", failure.reason) +
                              journal.keptNote("the homes recovered stay"));
    return;
  }
  journal.end();
  keepOldFile = false;
}

// The callback hands the journal the id of the new content before save.dat is replaced; if
// markSave fails, the save stops and returns that failure.
FileError RunStorage::save(const HomeList& homes) {
  return saveHomes(files, saveFile, homes, keepOldFile,
                   [this](const PendingSave& pending) { return journal.markSave(pending); });
}

// A folder that cannot be synced keeps no new name durable, the journal's
// and the save's alike: said once, at start.
void RunStorage::checkDurable(StorageReport& report) {
  FileError failure = files.syncFolder(folderOf(journal.path()));
  if (failure.failed()) {
    const char* const kNotDurable =
        "); the journal and the save cannot be made durable in this folder, and a power cut may "
        "lose what they keep";
    report.messages.push_back(joined({"habitats: warning: cannot sync the folder of ",
                                      journal.path().string(), " (", failure.reason, kNotDurable}));
  }
}

// Only a warning: the user may still list homes, and the save at exit
// reports its own failure.
void RunStorage::checkSave(StorageReport& report) {
  // At most one of the three warnings is given, the gravest first: a save bound to fail, then a
  // rewrite in place without a journal to back it, then hard links. A file with 3 links has 2
  // other names.
  bool inPlace = false;
  FileError failure = checkSaveHomes(files, saveFile, keepOldFile, &inPlace);
  if (failure.failed()) {
    report.messages.push_back(
        joined({"habitats: warning: ", kSaveFileName, " cannot be saved at exit (", failure.reason,
                "); the homes added in this run will ",
                journal.canKeepHomes()
                    ? joined({"be kept in ", journal.path().string(), " for the next start"})
                    : std::string("be lost")}));
  } else if (inPlace && !journal.canKeepHomes()) {
    const char* const kMayDamage =
        " cannot be made to keep its new content meanwhile: a kill or crash during the save at "
        "exit can damage ";
    report.messages.push_back(
        joined({"habitats: warning: ", kSaveFileName, " is rewritten in place in this folder, and ",
                journal.path().string(), kMayDamage, kSaveFileName}));
  } else if (uint64_t others = otherNamesOfSaveFile(saveFile); others > 0) {
    report.messages.push_back(otherNamesWarning(others));
  }
}

// The held file is dropped before the lock, so that no other run gets the lock while this one
// still holds save.dat.
std::optional<int> RunStorage::endRun(int status) {
  saveFile = HeldSaveFile();
  releaseRunLock(files, runLock);
  return status;
}
