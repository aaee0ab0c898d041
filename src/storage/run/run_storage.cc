#include "storage/run/run_storage.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "storage/formats/save_format.h"
#include "storage/run/file_names.h"
#include "storage/run/file_replace.h"
#include "storage/run/save_file.h"

namespace {

bool isHeld(const RunLock& lock) { return lock.folder || lock.file; }

}  // namespace

RunStorage::RunStorage() : RunStorage(platformFileSystem()) {}

RunStorage::RunStorage(FileSystem& files) : files(files), journal(files) {}

StorageReport RunStorage::lock() {
  StorageReport report;
  FileError failure = takeRunLock(files, kSaveFileName, runLock);
  if (failure.failed()) {
    // No run goes on unlocked: another one could save over its homes.
    report.events.push_back({.kind = StorageEvent::kLockFailed, .error = failure});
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
  if (otherFileAtName) {
    adoptFileAtName();
  }
  FileError failure = save(homes);
  lastSaveFailed = failure.failed();
  otherFileAtName = failure.kind == FileError::kReplaced;
  if (failure.failed()) {
    remakeFailedJournal();
    report.events.push_back(whereTheHomesAre(failure));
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
    report.events.push_back(
        {.kind = StorageEvent::kKeptForNextStart, .file = journal.path().string()});
  }
  report.endStatus = endRun(lastSaveFailed ? 1 : 0);
  return report;
}

StorageReport RunStorage::close(const HomeList& homes) {
  StorageReport report = saveAtExit(homes);
  StorageReport left = leave();
  report.events.insert(report.events.end(), left.events.begin(), left.events.end());
  report.endStatus = left.endStatus;
  return report;
}

// Once saved, the file that needed a backup is the program's own; else the
// homes recovered stay in the journal, with those that the run adds.
void RunStorage::saveRecovered(const HomeList& homes, HomeList::const_iterator recovered,
                               StorageReport& report) {
  FileError failure = save(homes);
  if (failure.failed()) {
    report.events.push_back({.kind = StorageEvent::kRecoveredSaveFailed,
                             .error = failure,
                             .file = journal.path().string(),
                             .kept = journal.keepsForTheNextStart(),
                             .fileRead = saveFile.status.has_value()});
    unsaved.assign(recovered, homes.end());
    recoveredUnsaved = unsaved.size();
    journaled = unsaved.size();
    return;
  }
  journal.end();
  keepOldFile = false;
}

// Whether the register that the journal restored, if it did, may be saved
// over save.dat's bytes: kept as save.dat.bak first, or, where no backup
// can be made, shown to be only the save's own rewrite cut short, which
// `loaded` then needs no keeping of. Else said: the run ends, since its
// save could not keep them, and the next start, once a backup can be made,
// restores it.
bool RunStorage::mayRestoreOverSaveFile(LoadOutcome& loaded, StorageReport& report) {
  if (!journal.restoredInPlaceContent() || !saveFile.file) {
    return true;
  }
  FileError backup = probeBackupByMakingAFile(files);
  if (!backup.failed()) {
    return true;
  }
  std::string found;
  FileError read = saveFile.file->rewind();
  if (!read.failed()) {
    read = readToEnd(*saveFile.file, found, std::numeric_limits<size_t>::max());
  }
  if (!read.failed() && journal.isCutShortRestoredSave(found)) {
    loaded.damage = LoadOutcome::kNone;
    for (StorageEvent& event : report.events) {
      if (event.kind == StorageEvent::kRegisterFromJournal) {
        event.kind = StorageEvent::kTornSaveFileMended;
      }
    }
    return true;
  }
  report.events.push_back(
      {.kind = StorageEvent::kRestoreRefused, .error = backup, .file = journal.path().string()});
  return false;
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
// of. The journal's failures are told once a run, or not at all where the
// warning at start-up told that it cannot be made: the failure of the save
// at exit tells where the homes are. Whatever else the report holds stays.
void RunStorage::noteJournaled(StorageReport& report) {
  if (journal.keepsHomes()) {
    journaled = unsaved.size();
  }
  auto isJournalOff = [](const StorageEvent& event) {
    return event.kind == StorageEvent::kJournalOff;
  };
  if (journalFailureTold) {
    std::erase_if(report.events, isJournalOff);
  }
  journalFailureTold = journalFailureTold || std::ranges::any_of(report.events, isJournalOff);
}

// The failure of the save at exit, and where the homes added in this run
// are: in the journal at its name, or, for how many of them, in no file.
StorageEvent RunStorage::whereTheHomesAre(const FileError& failure) {
  StorageEvent event{.kind = StorageEvent::kSaveFailed,
                     .error = failure,
                     .file = journal.path().string(),
                     .homes = unsaved.size() - recoveredUnsaved,
                     .fileRead = saveFile.status.has_value()};
  // A journal that has lost its name is not where the next start looks.
  event.kept = journal.keepsForTheNextStart();
  event.inNoFile = event.kept ? homesOnlyInMemory() : event.homes;
  return event;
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

// Holds, for the next save, the file that took save.dat's name during the
// run, so that the save keeps it as save.dat.bak first, then replaces it;
// or nothing, where the name is gone. One that this run may not use, or
// whose lock another run holds, is left alone, and the save fails again.
void RunStorage::adoptFileAtName() {
  HeldSaveFile found;
  found.target = saveFile.target;
  FileStatus status;
  FileError failure = files.openWithoutFollowing(found.target, found.file, status);
  if (!failure.failed()) {
    found.status = status;
    failure = checkUsable(files, found);
  }
  if (!failure.failed()) {
    failure = lockRegisterFile(files, *found.file, kSaveFileName);
  }
  if (failure.failed() && failure.kind != FileError::kMissing) {
    return;
  }
  found.folder = std::move(saveFile.folder);
  saveFile = std::move(found);
  keepOldFile = true;
}

// Holds save.dat for the run, its links followed once, and locks the file
// itself; false, said in `report`, when the run must not use it. Why it
// could not be opened, if it could not, is the load's `readFailure`.
bool RunStorage::holdForTheRun(LoadOutcome& loaded, StorageReport& report) {
  loaded.readFailure = holdSaveFile(files, saveFile);
  FileError unusable = checkUsable(files, saveFile);
  if (unusable.failed()) {
    report.events.push_back({.kind = StorageEvent::kSaveFileUnusable, .error = unusable});
    return false;
  }
  if (saveFile.file) {
    FileError locked = lockRegisterFile(files, *saveFile.file, kSaveFileName);
    if (locked.failed()) {
      report.events.push_back({.kind = StorageEvent::kLockFailed, .error = locked});
      return false;
    }
  }
  journal.placeBeside(saveFile.target, saveFile.status);
  return true;
}

// Loads the held save.dat into `homes`; false, said in `report`, when it
// exists but cannot be read.
bool RunStorage::load(HomeList& homes, LoadOutcome& loaded, StorageReport& report) const {
  if (!loaded.readFailure.failed()) {
    loaded = loadHomes(*saveFile.file, homes);
  }
  if (mustNotUse(loaded)) {
    report.events.push_back(
        {.kind = StorageEvent::kSaveFileUnreadable, .error = loaded.readFailure});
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
  if (recovery == Journal::Recovery::kRecovered && !mayRestoreOverSaveFile(loaded, recovered)) {
    // One line says it all: what is wrong, and what frees the register.
    report.events.push_back(recovered.events.back());
    return Journal::Recovery::kRefused;
  }
  for (const LoadWarning& warning : loaded.warnings) {
    report.events.push_back({.kind = StorageEvent::kLoadWarning, .warning = warning});
  }
  report.events.insert(report.events.end(), recovered.events.begin(), recovered.events.end());
  return recovery;
}

// A folder that cannot be synced keeps no new name durable, the journal's
// and the save's alike: said once, at start.
void RunStorage::warnIfNotDurable(StorageReport& report) {
  FileError failure = files.syncFolder(folderOf(journal.path()));
  if (failure.failed()) {
    report.events.push_back({.kind = StorageEvent::kFolderNotDurable,
                             .error = failure,
                             .file = journal.path().string()});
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
    report.events.push_back({.kind = StorageEvent::kSaveBoundToFail,
                             .error = failure,
                             .file = journal.path().string(),
                             .kept = !journalFailureTold});
  } else if (inPlace && !journal.probeKeepingHomes()) {
    report.events.push_back(
        {.kind = StorageEvent::kInPlaceUnprotected, .file = journal.path().string()});
  } else if (uint64_t others = otherNamesOfSaveFile(saveFile); others > 0) {
    report.events.push_back(
        {.kind = StorageEvent::kOtherNames, .otherNames = others, .inPlace = inPlace});
  }
}

std::optional<int> RunStorage::endRun(int status) {
  saveFile = HeldSaveFile();
  releaseRunLock(files, runLock);
  return status;
}
