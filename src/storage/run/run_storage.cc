#include "storage/run/run_storage.h"

#include <memory>
#include <string>

#include "model/wording.h"
#include "storage/formats/save_format.h"
#include "storage/formats/text_lines.h"
#include "storage/run/file_names.h"
#include "storage/run/file_replace.h"
#include "storage/run/save_file.h"

namespace {

// "save.dat:N: what", or "save.dat what" of the whole file.
std::string loadWarning(const LoadWarning& warning) {
  std::string where =
      warning.line == 0 ? std::string(" ") : ":" + std::to_string(warning.line) + ": ";
  return joined({"habitats: warning: ", kSaveFileName, where, warning.what,
                 "; the file will be kept as ", kBackupFileName, " when the register is saved"});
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
  journal.allowMaking();
  return report;
}

StorageReport RunStorage::open(HomeList& homes) {
  StorageReport report;
  LoadOutcome loaded;
  bool usable = holdForTheRun(loaded, report) && load(homes, loaded, report);
  Journal::Recovery recovery = Journal::Recovery::kNothing;
  if (usable) {
    warnIfNotDurable(report);
    recovery = recoverEarlierRun(homes, loaded, report);
  }
  if (!usable || recovery == Journal::Recovery::kRefused) {
    report.endStatus = endRun(1);
    return report;
  }
  keepOldFile = mustKeepOldFile(loaded);
  if (recovery == Journal::Recovery::kRecovered) {
    saveRecovered(homes,
                  std::prev(homes.end(), static_cast<std::ptrdiff_t>(journal.homesRecovered())),
                  report);
  }
  probeSaveAtExit(report);
  return report;
}

StorageReport RunStorage::homeAdded(const Habitat& home) {
  unsaved.push_back(&home);
  StorageReport report;
  if (!journal.canBeRemade()) {
    journal.add(home, report);
  }
  noteJournaled(report);
  return report;
}

bool RunStorage::unsynced() const {
  return journal.unsynced() || (journal.canBeRemade() && homesOnlyInMemory() > 0);
}

// A journal that failed is made anew here, before the program waits, rather
// than at each home: homes piped in by the thousand share one attempt.
StorageReport RunStorage::sync() {
  StorageReport report;
  if (!remakeFailedJournal()) {
    journal.sync(report);
  }
  noteJournaled(report);
  return report;
}

StorageReport RunStorage::saveAtExit(const HomeList& homes) {
  StorageReport report = sync();
  FileError failure = save(homes);
  lastSaveFailed = failure.failed();
  if (failure.failed()) {
    remakeFailedJournal();
    report.messages.push_back(failureMessage("save", failure.reason) + whereTheHomesAre());
  } else {
    journal.end();
    unsaved.clear();
    recoveredUnsaved = 0;
    journaled = 0;
  }
  report.endStatus = failure.failed() ? 1 : 0;
  return report;
}

StorageReport RunStorage::leave() {
  StorageReport report;
  if (lastSaveFailed && remakeFailedJournal()) {
    report.messages.push_back(joined({"habitats: the homes added in this run are kept in ",
                                      journal.path().string(), " for the next start"}));
  }
  report.endStatus = endRun(lastSaveFailed ? 1 : 0);
  return report;
}

StorageReport RunStorage::close(const HomeList& homes) {
  StorageReport report = saveAtExit(homes);
  StorageReport left = leave();
  report.messages.insert(report.messages.end(), left.messages.begin(), left.messages.end());
  report.endStatus = left.endStatus;
  return report;
}

// Once saved, the file that needed a backup is the program's own; else the
// homes recovered stay in the journal, with those that the run adds.
void RunStorage::saveRecovered(const HomeList& homes, HomeList::const_iterator recovered,
                               StorageReport& report) {
  FileError failure = save(homes);
  if (failure.failed()) {
    report.messages.push_back(failureMessage("save", failure.reason) +
                              journal.keptForTheNextStart("the homes recovered stay"));
    unsaved.assign(recovered, homes.end());
    recoveredUnsaved = unsaved.size();
    journaled = unsaved.size();
    return;
  }
  journal.end();
  keepOldFile = false;
}

// Makes anew, with every home that save.dat lacks, the journal that
// failed, where some home is in no file; true once done.
bool RunStorage::remakeFailedJournal() {
  if (homesOnlyInMemory() == 0 || !journal.remakeWith(unsaved)) {
    return false;
  }
  journaled = unsaved.size();
  return true;
}

// Notes how many homes the journal holds after a step that `report` tells
// of. Its failures are said once a run, or not at all where the warning at
// start-up said that it cannot be made: the failure of the save at exit
// says where the homes are.
void RunStorage::noteJournaled(StorageReport& report) {
  if (journal.keepsHomes()) {
    journaled = unsaved.size();
  }
  if (journalFailureTold) {
    report.messages.clear();
  }
  journalFailureTold = journalFailureTold || !report.messages.empty();
}

// After a failed save: "; the homes added in this run are kept in
// save.dat.journal for the next start", or how many of them no file holds;
// nothing when the run added none.
std::string RunStorage::whereTheHomesAre() {
  size_t added = unsaved.size() - recoveredUnsaved;
  std::string kept = journal.keptForTheNextStart("the homes added in this run are");
  if (added == 0) {
    return "";
  }
  // A journal that has lost its name is not where the next start looks.
  size_t lost = kept.empty() ? added : homesOnlyInMemory();
  if (lost == 0) {
    return kept;
  }
  std::string which =
      lost == added ? counted(lost, "home", "homes")
                    : joined({std::to_string(lost), " of the ", counted(added, "home", "homes")});
  return joined({"; ", which, " added in this run ", lost == 1 ? "is" : "are", " in no file"});
}

// The order that a crash must find: the journal's mark of what save.dat is
// about to hold made durable, then save.dat given it (the new file renamed
// over it), then the folder synced; so the next run knows which homes
// save.dat holds whatever the crash undid.
FileError RunStorage::save(const HomeList& homes) {
  ReadySave ready;
  FileError failure = prepareSave(files, saveFile, homes, keepOldFile, ready);
  if (!failure.failed()) {
    failure = journal.markSave(ready.pending());
  }
  if (!failure.failed()) {
    failure = commitSave(files, saveFile, ready);
  }
  if (failure.failed()) {
    abandonReplace(files, ready.replace);
    return failure;
  }
  return syncReplacedName(files, ready.replace);
}

// Holds save.dat for the run, its links followed once; false, said in
// `report`, when the run must not use it. Why it could not be opened, if
// it could not, is the load's `readFailure`.
bool RunStorage::holdForTheRun(LoadOutcome& loaded, StorageReport& report) {
  loaded.readFailure = holdSaveFile(files, saveFile);
  FileError unusable = checkUsable(files, saveFile);
  if (unusable.failed()) {
    report.messages.push_back(failureMessage("use", unusable.reason));
    return false;
  }
  journal.placeBeside(saveFile.target, saveFile.status);
  return true;
}

// Loads the held save.dat into `homes`; false, said in `report`, when it
// exists but cannot be read.
bool RunStorage::load(HomeList& homes, LoadOutcome& loaded, StorageReport& report) {
  if (!loaded.readFailure.failed()) {
    loaded = loadHomes(*saveFile.file, homes);
  }
  if (mustNotUse(loaded)) {
    report.messages.push_back(failureMessage("read", loaded.readFailure.reason));
    return false;
  }
  return true;
}

// Removes what killed runs left, and recovers the homes of an earlier run's
// journal, once the run holds the lock; the load's warnings are said first,
// of save.dat as it is once mended.
Journal::Recovery RunStorage::recoverEarlierRun(HomeList& homes, LoadOutcome& loaded,
                                                StorageReport& report) {
  StorageReport recovered;
  Journal::Recovery recovery = Journal::Recovery::kNothing;
  if (isHeld(runLock)) {
    // A leftover that cannot be removed does no harm: each save makes a
    // temporary name of its own.
    static_cast<void>(
        removeLeftoverTemporaries(files, {kSaveFileName, kBackupFileName, journal.path()}));
    recovery = journal.recover(homes, loaded, recovered);
  }
  for (const LoadWarning& warning : loaded.warnings) {
    report.messages.push_back(loadWarning(warning));
  }
  report.messages.insert(report.messages.end(), recovered.messages.begin(),
                         recovered.messages.end());
  return recovery;
}

// A folder that cannot be synced keeps no new name durable, the journal's
// and the save's alike: said once, at start.
void RunStorage::warnIfNotDurable(StorageReport& report) {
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
void RunStorage::probeSaveAtExit(StorageReport& report) {
  bool inPlace = false;
  FileError failure = probeSaveByMakingAFile(files, saveFile, keepOldFile, &inPlace);
  if (failure.failed()) {
    // The journal's own failure, when a home comes, would say the same again.
    journalFailureTold = !journal.probeKeepingHomes();
    report.messages.push_back(
        joined({"habitats: warning: ", kSaveFileName, " cannot be saved at exit (", failure.reason,
                "); the homes added in this run will ",
                !journalFailureTold
                    ? joined({"be kept in ", journal.path().string(), " for the next start"})
                    : std::string("be lost")}));
  } else if (inPlace && !journal.probeKeepingHomes()) {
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

std::optional<int> RunStorage::endRun(int status) {
  saveFile = HeldSaveFile();
  releaseRunLock(files, runLock);
  return status;
}
