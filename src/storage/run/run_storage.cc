#include "storage/run/run_storage.h"

#include <algorithm>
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

RunStorage::RunStorage(FileSystem& files)
    : files(files), journal(std::make_unique<Journal>(files)) {}

StorageReport RunStorage::lock() {
  StorageReport report;
  FileError failure = takeRunLock(files, kSaveFileName, runLock);
  if (failure.failed()) {
    // No run goes on unlocked: another one could save over its homes.
    report.events.push_back({.kind = StorageEvent::kLockFailed, .error = failure});
    report.endStatus = 1;
    return report;
  }
  journal->allowMaking();
  return report;
}

StorageReport RunStorage::open(HomeList& homes) {
  StorageReport report;
  FileError held = holdSaveFile(files, saveFile);
  FileError unusable = checkUsable(files, saveFile);
  if (unusable.failed()) {
    report.events.push_back({.kind = StorageEvent::kSaveFileUnusable, .error = unusable});
    report.endStatus = endRun(1);
    return report;
  }
  journal->placeBeside(saveFile.target, saveFile.status);
  LoadOutcome loaded;
  loaded.readFailure = held;
  if (!held.failed()) {
    loaded = loadHomes(*saveFile.file, homes);
  }
  if (mustNotUse(loaded)) {
    report.events.push_back(
        {.kind = StorageEvent::kSaveFileUnreadable, .error = loaded.readFailure});
    report.endStatus = endRun(1);
    return report;
  }
  checkDurable(report);
  StorageReport recovered;
  Journal::Recovery recovery = Journal::Recovery::kNothing;
  if (isHeld(runLock)) {
    // A leftover that cannot be removed does no harm: each save makes a
    // temporary name of its own.
    static_cast<void>(
        removeLeftoverTemporaries(files, {kSaveFileName, kBackupFileName, journal->path()}));
    // Said after the load's warnings, of save.dat as it is once mended.
    recovery = journal->recover(homes, loaded, recovered);
  }
  for (const LoadWarning& warning : loaded.warnings) {
    report.events.push_back({.kind = StorageEvent::kLoadWarning, .warning = warning});
  }
  report.events.insert(report.events.end(), recovered.events.begin(), recovered.events.end());
  if (recovery == Journal::Recovery::kRefused) {
    report.endStatus = endRun(1);
    return report;
  }
  keepOldFile = mustKeepOldFile(loaded);
  if (recovery == Journal::Recovery::kRecovered) {
    saveRecovered(homes,
                  std::prev(homes.end(), static_cast<std::ptrdiff_t>(journal->homesRecovered())),
                  report);
  }
  checkSave(report);
  return report;
}

StorageReport RunStorage::homeAdded(const Habitat& home) {
  unsaved.push_back(&home);
  StorageReport report;
  if (!journal->mayMakeAgain()) {
    journal->add(home, report);
  }
  noteJournaled(report);
  return report;
}

bool RunStorage::unsynced() const {
  return journal->unsynced() || (journal->mayMakeAgain() && homesInNoFile() > 0);
}

// A journal that failed is made anew here, before the program waits, rather
// than at each home: homes piped in by the thousand share one attempt.
StorageReport RunStorage::sync() {
  StorageReport report;
  if (!keepInJournal()) {
    journal->sync(report);
  }
  noteJournaled(report);
  return report;
}

StorageReport RunStorage::saveAtExit(const HomeList& homes) {
  StorageReport report = sync();
  FileError failure = save(homes);
  lastSaveFailed = failure.failed();
  if (failure.failed()) {
    keepInJournal();
    report.events.push_back(whereTheHomesAre(failure));
  } else {
    journal->end();
    unsaved.clear();
    recoveredUnsaved = 0;
    journaled = 0;
  }
  report.endStatus = failure.failed() ? 1 : 0;
  return report;
}

StorageReport RunStorage::leave() {
  StorageReport report;
  if (lastSaveFailed && keepInJournal()) {
    report.events.push_back(
        {.kind = StorageEvent::kKeptForNextStart, .file = journal->path().string()});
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
                             .file = journal->path().string(),
                             .kept = journal->ownsItsName()});
    unsaved.assign(recovered, homes.end());
    recoveredUnsaved = unsaved.size();
    journaled = unsaved.size();
    return;
  }
  journal->end();
  keepOldFile = false;
}

// Puts a new journal in place of the one that failed, where some home is in
// no file: made under a temporary name with every home that save.dat lacks,
// then renamed over this run's own journal, so that the homes that one held
// are in a file all along, or to the name where none is; true once done.
bool RunStorage::keepInJournal() {
  if (homesInNoFile() == 0 || !journal->mayMakeAgain()) {
    return false;
  }
  // Made, its header synced, at a name that no later start reads as a
  // journal: one that a crash leaves there is removed as a leftover, the
  // old journal, or none, still at the journal's name.
  std::unique_ptr<Journal> made =
      journal->successorAt(temporaryNameFor(journal->path(), files.processId(), ++journalsMade));
  StorageReport failures;  // the old journal's warning has said it already
  for (const Habitat* home : unsaved) {
    made->add(*home, failures);
  }
  made->sync(failures);
  FileError failure;
  if (!failures.events.empty() || !made->keepsHomes()) {
    failure.kind = FileError::kFailed;
  } else if (journal->ownsItsName()) {
    // The file at the name is this run's own, as checked by its identity.
    failure = files.renameFile(made->path(), journal->path());
  } else {
    // Another's file at the name is never replaced.
    failure = files.renameWithoutReplacing(made->path(), journal->path());
  }
  if (failure.failed()) {
    static_cast<void>(files.removeIfPresent(made->path()));  // a leftover goes at the next start
    return false;
  }
  // A power cut may undo the rename; the old journal, or none, is back then.
  static_cast<void>(files.syncFolder(folderOf(journal->path())));
  made->placeAt(journal->path());
  journal = std::move(made);
  journaled = unsaved.size();
  return true;
}

// Notes how many homes the journal holds after a step that `report` tells
// of. The journal's failures are said once a run, or not at all where the
// warning at start-up said that it cannot be made: the failure of the save
// at exit says where the homes are. Whatever else the report holds stays.
void RunStorage::noteJournaled(StorageReport& report) {
  if (journal->keepsHomes()) {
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
                     .file = journal->path().string(),
                     .homes = unsaved.size() - recoveredUnsaved};
  // A journal that has lost its name is not where the next start looks.
  event.kept = journal->ownsItsName();
  event.inNoFile = event.kept ? homesInNoFile() : event.homes;
  return event;
}

FileError RunStorage::save(const HomeList& homes) {
  return saveHomes(files, saveFile, homes, keepOldFile,
                   [this](const PendingSave& pending) { return journal->markSave(pending); });
}

// A folder that cannot be synced keeps no new name durable, the journal's
// and the save's alike: said once, at start.
void RunStorage::checkDurable(StorageReport& report) {
  FileError failure = files.syncFolder(folderOf(journal->path()));
  if (failure.failed()) {
    report.events.push_back({.kind = StorageEvent::kFolderNotDurable,
                             .error = failure,
                             .file = journal->path().string()});
  }
}

// Only a warning: the user may still list homes, and the save at exit
// reports its own failure.
void RunStorage::checkSave(StorageReport& report) {
  bool inPlace = false;
  FileError failure = checkSaveHomes(files, saveFile, keepOldFile, &inPlace);
  if (failure.failed()) {
    // The journal's own failure, when a home comes, would say the same again.
    journalFailureTold = !journal->canKeepHomes();
    report.events.push_back({.kind = StorageEvent::kSaveBoundToFail,
                             .error = failure,
                             .file = journal->path().string(),
                             .kept = !journalFailureTold});
  } else if (inPlace && !journal->canKeepHomes()) {
    report.events.push_back(
        {.kind = StorageEvent::kInPlaceUnprotected, .file = journal->path().string()});
  } else if (uint64_t others = otherNamesOfSaveFile(saveFile); others > 0) {
    report.events.push_back({.kind = StorageEvent::kOtherNames, .otherNames = others});
  }
}

std::optional<int> RunStorage::endRun(int status) {
  saveFile = HeldSaveFile();
  releaseRunLock(files, runLock);
  return status;
}
