#include "storage/run/journal.h"

#include <optional>
#include <utility>

#include "storage/formats/text_lines.h"
#include "storage/run/earlier_journal.h"
#include "storage/run/file_names.h"
#include "storage/run/file_replace.h"
#include "storage/run/temporary_files.h"

namespace fs = std::filesystem;

namespace {

// The event of a journal that the start will not recover from, at `path`:
// another user's, or one that could not be read.
StorageEvent refusalOf(FileSystem& files, const EarlierJournal& earlier, const fs::path& path) {
  StorageEvent event{
      .kind = StorageEvent::kJournalUnreadable,
      .error = earlier.why.failed() ? reasonOnly(FileError::kUnreadable, earlier.why) : FileError(),
      .file = path.string()};
  if (earlier.kind == EarlierJournal::kOtherUsers) {
    event.kind = StorageEvent::kOtherUsersJournal;
    event.owner = earlier.owner;
    event.ownerName = files.userName(earlier.owner).value_or("");
  }
  return event;
}

}  // namespace

void Journal::placeBeside(const fs::path& target, const std::optional<FileStatus>& saveFile) {
  journalPath = journalNameFor(target);
  saveOwner.reset();
  if (saveFile) {
    saveOwner = saveFile->ownerId;
  }
}

void Journal::allowMaking() {
  if (state == State::kUnlocked) {
    state = State::kUnmade;
  }
}

Journal::Recovery Journal::recover(HomeList& homes, LoadOutcome& loaded, StorageReport& report) {
  saveFileContent = pendingContent = loaded.content;
  EarlierJournal earlier = readEarlierJournal(files, journalPath, saveOwner, loaded);
  switch (earlier.kind) {
    case EarlierJournal::kNone:
      return Recovery::kNothing;
    case EarlierJournal::kUnsafe:
      // The run goes on, its homes kept only at exit.
      turnOff(StorageEvent::JournalStep::kUse, reasonOnly(FileError::kFailed, earlier.why), report);
      return Recovery::kNothing;
    case EarlierJournal::kHoldsNothing:
      // Nothing to recover. One that cannot be removed keeps this run from
      // making its own, which says so.
      static_cast<void>(files.removeFile(journalPath));
      return Recovery::kNothing;
    case EarlierJournal::kOtherUsers:
      // Its homes are that user's to recover: a run that went on would save
      // over save.dat what the journal's mark does not know of.
    case EarlierJournal::kUnreadable:
      report.events.push_back(refusalOf(files, earlier, journalPath));
      return Recovery::kRefused;
    case EarlierJournal::kRead:
      break;
  }
  // Kept open: the recovery's save marks itself in it, and, should that
  // save fail, the homes added go on into it. A journal that cannot take
  // that mark is left for a run that can, so that no home comes back twice.
  FileError failure = file.reopen(files, journalPath, earlier.read, earlier.text);
  if (failure.failed()) {
    releaseHomes(earlier.records.unsaved);
    turnOff(StorageEvent::JournalStep::kUse, failure, report);
    return Recovery::kNothing;
  }
  state = State::kSynced;
  return finishRecovery(earlier, homes, loaded, report);
}

void Journal::add(const Habitat& home, StorageReport& report) {
  if (state == State::kUnlocked) {
    turnOff(StorageEvent::JournalStep::kMake,
            {FileError::kFailed, joined({kSaveFileName, " is not locked"})}, report);
    return;
  }
  if ((state == State::kUnmade && !make(report)) || !isOpen()) {
    return;
  }
  // Written whole at once, so that a kill loses no home whose dialog ended.
  wrote();
  FileError failure = file.appendHome(home);
  if (failure.failed()) {
    fail(StorageEvent::JournalStep::kWrite, failure, report);
  }
}

bool Journal::unsynced() const {
  return state == State::kUnsynced || state == State::kWholeUnsynced;
}

void Journal::sync(StorageReport& report) {
  if (!unsynced()) {
    return;
  }
  FileError failure = file.sync();
  if (failure.failed()) {
    fail(StorageEvent::JournalStep::kSync, failure, report);
  } else {
    synced();
  }
}

FileError Journal::markSave(const PendingSave& save) {
  pendingContent = save.content;
  if (save.inPlaceContent && state == State::kUnmade) {
    // Where no journal can be made, the start said so: the save goes on.
    StorageReport saidAtStart;
    make(saidAtStart);
  }
  if (!file.isOpen()) {
    return {};
  }
  wrote();
  FileError failure =
      file.append(save.inPlaceContent ? inPlaceMark(save.content, *save.inPlaceContent)
                                      : saveMark(save.content));
  if (!failure.failed()) {
    failure = syncMark();
  }
  return during(failure, FileError::kMarkSave, journalPath);
}

void Journal::end() {
  saveFileContent = pendingContent;
  if (!file.isOpen()) {
    return;
  }
  std::optional<bool> atItsName = file.isAt(files, journalPath);
  if (!atItsName) {
    // Perhaps still the journal: kept open, marked by each save from now on,
    // so that the next run finds save.dat named in it.
    keepWhole();
  } else if (!*atItsName) {
    closeFile();
    return;
  } else if (!files.removeFile(journalPath).failed()) {
    // Else a power cut may bring it back; its mark still tells its homes saved.
    static_cast<void>(files.syncFolder(folderOf(journalPath)));
    closeFile();
    return;
  }
  // Its header names the save.dat that it was made for; the mark after it
  // names save.dat as it is now. Damaged records that could not be copied
  // aside stay before it.
  FileError failure = isWhole() ? FileError() : file.cutToHeader();
  if (!failure.failed()) {
    wrote();
    failure = file.append(saveMark(saveFileContent));
  }
  if (!failure.failed()) {
    failure = syncMark();
  }
  if (failure.failed()) {
    // Still at its name, its last mark perhaps a save in place's: kept open,
    // off, so that each later save of the run marks it, and the next start
    // never takes save.dat for that save cut short.
    state = state == State::kFailed ? State::kFailed : State::kOff;
  }
}

bool Journal::isCutShortRestoredSave(std::string_view found) const {
  return restored && isCutShortRewrite(found, *restored, restoredOver);
}

bool Journal::remakeWith(const std::vector<const Habitat*>& homes) {
  if (state != State::kFailed) {
    return false;
  }
  // Made, its header synced, at a name that no later start reads as a
  // journal: one that a crash leaves there is removed as a leftover, the
  // old journal, or none, still at the journal's name.
  fs::path temporary;
  JournalFile made;
  FileError failure = createAtTemporaryName(
      files, journalPath,
      [this, &made](const fs::path& name) { return made.make(files, name, saveFileContent); },
      temporary);
  for (auto home = homes.begin(); !failure.failed() && home != homes.end(); ++home) {
    failure = made.appendHome(**home);
  }
  if (!failure.failed()) {
    failure = made.sync();
  }
  if (!failure.failed()) {
    failure = renameOverItsName(temporary);
  }
  if (failure.failed()) {
    if (!temporary.empty()) {
      static_cast<void>(files.removeIfPresent(temporary));  // a leftover goes at the next start
    }
    return false;
  }
  // A power cut may undo the rename; the old journal, or none, is back then.
  static_cast<void>(files.syncFolder(folderOf(journalPath)));
  file = std::move(made);
  state = State::kSynced;
  return true;
}

bool Journal::keepsHomes() const { return isOpen(); }

bool Journal::probeKeepingHomes() {
  if (isOpen()) {
    return true;
  }
  return state == State::kUnmade && !makeAndRemoveFileBeside(files, journalPath).failed();
}

bool Journal::keepsForTheNextStart() { return file.isAt(files, journalPath).value_or(false); }

// Appends the homes recovered to `homes`, says so, and keeps the bytes of
// a journal with damaged records, where it can; a journal with nothing to
// recover ends without a word. One whose bytes cannot be copied ends all
// the same, once the recovery's save has marked itself in it: removed, or
// kept whole with the mark at its end.
Journal::Recovery Journal::finishRecovery(EarlierJournal& earlier, HomeList& homes,
                                          LoadOutcome& loaded, StorageReport& report) {
  JournalRecords& records = earlier.records;
  if (records.restore) {
    takeInPlaceContent(*records.restore, homes, loaded);
    report.events.push_back(
        {.kind = StorageEvent::kRegisterFromJournal, .file = journalPath.string()});
    // Moved, not copied: it may be as large as the register.
    restored = std::move(records.restore);
    restoredOver = std::move(records.restoredOver);
  }
  bool mustSave = !records.unsaved.empty() || restored;
  std::string keptAs;
  FileError notKept = records.leftOut > 0
                          ? keepDamagedCopy(files, journalPath, earlier.bytes, keptAs)
                          : FileError();
  // A register kept for a save in place is kept whole too: no new journal
  // may take the place of the only file that holds it.
  if (notKept.failed() || restored) {
    keepWhole();
  }
  recoveredCount = records.unsaved.size();
  if (!records.unsaved.empty() || records.leftOut > 0) {
    report.events.push_back({.kind = StorageEvent::kRecovered,
                             .error = notKept,
                             .file = journalPath.string(),
                             .homes = records.unsaved.size(),
                             .leftOut = records.leftOut,
                             .changed = records.changed,
                             .copy = keptAs});
  }
  homes.splice(homes.end(), records.unsaved);
  if (!mustSave) {
    end();
  }
  return mustSave ? Recovery::kRecovered : Recovery::kNothing;
}

// Makes the journal at its own name, its header durable before any home
// goes into it.
bool Journal::make(StorageReport& report) {
  FileError failure = file.make(files, journalPath, saveFileContent);
  if (failure.failed()) {
    // Its header is part of making it: a journal without one was never made.
    fail(StorageEvent::JournalStep::kMake, failure, report);
    return false;
  }
  state = State::kSynced;
  return true;
}

FileError Journal::syncMark() {
  FileError failure = file.sync();
  if (!failure.failed()) {
    synced();
  }
  return failure;
}

// Gives the journal `made` the journal's name: over the file there only
// where it is this run's own, as told by its identity, since another's file
// at the name is never replaced.
FileError Journal::renameOverItsName(const fs::path& made) {
  if (file.isAt(files, journalPath).value_or(false)) {
    return files.renameFile(made, journalPath);
  }
  return files.renameWithoutReplacing(made, journalPath);
}

bool Journal::isOpen() const {
  return state == State::kSynced || state == State::kUnsynced || isWhole();
}

bool Journal::isWhole() const {
  return state == State::kWholeSynced || state == State::kWholeUnsynced;
}

// Bytes are about to be written to the file open.
void Journal::wrote() {
  if (state == State::kSynced) {
    state = State::kUnsynced;
  } else if (state == State::kWholeSynced) {
    state = State::kWholeUnsynced;
  }
}

// Every byte written is durable.
void Journal::synced() {
  if (state == State::kUnsynced) {
    state = State::kSynced;
  } else if (state == State::kWholeUnsynced) {
    state = State::kWholeSynced;
  }
}

// The file open is never to be emptied nor replaced.
void Journal::keepWhole() {
  if (state == State::kSynced) {
    state = State::kWholeSynced;
  } else if (state == State::kUnsynced) {
    state = State::kWholeUnsynced;
  } else if (state == State::kFailed) {
    state = State::kOff;
  }
}

// Closes the file, if it is open; a journal that was open may be made
// again, one that is off stays off.
void Journal::closeFile() {
  file.close();
  if (isOpen()) {
    state = State::kUnmade;
  }
}

// A make, write or sync failed: a new journal may take this one's place,
// unless this one is kept whole.
void Journal::fail(StorageEvent::JournalStep step, const FileError& failure,
                   StorageReport& report) {
  bool whole = isWhole();
  turnOff(step, failure, report);
  state = whole ? State::kOff : State::kFailed;
}

// Stops journaling for the rest of the run, saying why once. The file stays
// open, if it is, for the mark of the save at exit.
void Journal::turnOff(StorageEvent::JournalStep step, const FileError& failure,
                      StorageReport& report) {
  state = State::kOff;
  report.events.push_back({.kind = StorageEvent::kJournalOff,
                           .error = failure,
                           .file = journalPath.string(),
                           .step = step});
}
