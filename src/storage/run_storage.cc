#include "storage/run_storage.h"

#include <utility>

#include "storage/file_replace.h"
#include "storage/journal_format.h"
#include "storage/journal_records.h"
#include "storage/record_stream.h"
#include "storage/save_file.h"
#include "storage/save_format.h"
#include "storage/system_file.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

std::string counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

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
std::string otherNamesWarning(nlink_t others) {
  const char* const kReplacesOneName =
      " (hard links); the save replaces this name only, and the other names keep the old register";
  return joined({"habitats: warning: ", kSaveFileName, " has ",
                 counted(others, "other name", "other names"), kReplacesOneName});
}

std::string recoveredMessage(const fs::path& path, size_t count, bool changed, size_t leftOut,
                             const std::string& keptAs) {
  std::string message = joined({"habitats: recovered ", counted(count, "home", "homes"), " from ",
                                path.string(), ", left by an earlier run"});
  if (changed) {
    message +=
        joined({"; ", kSaveFileName, " had changed since, and they were added after its homes"});
  }
  if (leftOut > 0) {
    message += joined({"; ", counted(leftOut, "record", "records"), " cut short or damaged ",
                       leftOut == 1 ? "was" : "were", " left out, ",
                       keptAs.empty() ? std::string("and the journal is kept as it is")
                                      : "and the journal's bytes are kept in " + keptAs});
  }
  return message;
}

// "NAME.journal" beside the file NAME that save.dat finally names.
fs::path journalPathFor(const fs::path& saveFile) {
  fs::path target = resolveLinks(saveFile);
  return target.parent_path() / (target.filename().string() + ".journal");
}

// Why a journal of this status may not be read: only a regular file of this
// user's, or of save.dat's owner, is.
std::string distrust(const struct stat& found) {
  if (S_ISLNK(found.st_mode)) {
    return "a link is not followed";
  }
  if (!S_ISREG(found.st_mode)) {
    return "not a regular file";
  }
  std::optional<struct stat> saveFile = statusOf(kSaveFileName);
  if (found.st_uid != userId() && !(saveFile && found.st_uid == saveFile->st_uid)) {
    return "it is another user's file";
  }
  return "";
}

}  // namespace

StorageReport RunStorage::lock() {
  StorageReport report;
  FileError failure = takeRunLock(kSaveFileName, runLock);
  locked = !failure.failed();
  if (failure.kind == FileError::kInUse) {
    report.messages.push_back(failureMessage("use", failure.reason));
    report.endStatus = 1;
  } else if (failure.failed()) {
    report.messages.push_back(
        joined({"habitats: warning: cannot lock ", kSaveFileName, " (", failure.reason,
                "); another run on ", kSaveFileName, " would not be stopped"}));
  }
  return report;
}

StorageReport RunStorage::open(HomeList& homes) {
  StorageReport report;
  journalPath = journalPathFor(kSaveFileName);
  LoadOutcome loaded = loadHomes(homes);
  if (mustNotUse(loaded)) {
    report.messages.push_back(failureMessage("read", loaded.readFailure.reason));
    report.endStatus = endRun(1);
    return report;
  }
  for (const LoadWarning& warning : loaded.warnings) {
    report.messages.push_back(loadWarning(warning));
  }
  keepOldFile = mustKeepOldFile(loaded);
  if (locked) {
    // A leftover that cannot be removed does no harm: each save makes a
    // temporary name of its own.
    static_cast<void>(removeLeftoversOfKilledSaves());
    static_cast<void>(removeLeftoverTemporaries(journalPath));
    Recovery recovery = recoverJournal(homes, report);
    if (recovery == Recovery::kRefused) {
      report.endStatus = endRun(1);
      return report;
    }
    if (recovery == Recovery::kRecovered) {
      saveRecovered(homes, report);
    }
  }
  homesHeld = homes.size();
  checkSave(report);
  return report;
}

StorageReport RunStorage::homeAdded(const Habitat& home) {
  StorageReport report;
  if (journal.state == JournalFile::kOff ||
      (journal.state == JournalFile::kNone && !makeJournal(report))) {
    return report;
  }
  // Written whole at once, so that a kill loses no home whose dialog ended,
  // through buffers that do not grow with the home, so that running out of
  // memory loses none either.
  RecordSummary summary = summaryOf(home);
  FileError failure =
      writeRecord(home, frameLine(summary.length, summary.crc),
                  [this](std::string_view bytes) { return writeToJournal(journal, bytes); });
  if (failure.failed()) {
    turnJournalOff("write", failure.reason, report);
  } else {
    journalHoldsHomes = true;
  }
  return report;
}

bool RunStorage::unsynced() const {
  return journal.state == JournalFile::kOpen && journal.unsynced;
}

StorageReport RunStorage::sync() {
  StorageReport report;
  if (!unsynced()) {
    return report;
  }
  FileError failure = syncJournal(journal);
  if (failure.failed()) {
    turnJournalOff("sync", failure.reason, report);
  }
  return report;
}

StorageReport RunStorage::close(const HomeList& homes) {
  StorageReport report = sync();
  FileError failure = save(homes);
  if (failure.failed()) {
    std::string keptIn = journal.state == JournalFile::kOpen && journalHoldsHomes
                             ? savedInJournal("the homes added in this run are")
                             : "";
    report.messages.push_back(failureMessage("save", failure.reason) + keptIn);
  } else {
    endJournal();
  }
  report.endStatus = endRun(failure.failed() ? 1 : 0);
  return report;
}

RunStorage::Recovery RunStorage::recoverJournal(HomeList& homes, StorageReport& report) {
  std::optional<struct stat> found = linkStatusOf(journalPath);
  if (!found || !trustJournal(*found, report)) {
    return Recovery::kNothing;
  }
  Descriptor file;
  struct stat read;
  std::string text;
  FileError failure = openWithoutFollowing(journalPath, file, read);
  if (!failure.failed() && !isSameFile(read, *found)) {
    failure = {FileError::kFailed, "it changed while it was read"};
  }
  if (!failure.failed()) {
    failure = readJournal(file, text);
  }
  JournalText content = parseJournal(text);
  JournalRecords records = failure.failed() ? JournalRecords() : readJournalRecords(content);
  if (failure.failed() || !records.known) {
    report.messages.push_back(
        joined({"habitats: cannot read ", journalPath.string(), ": ",
                failure.failed() ? failure.reason : "not a journal of habitats"}));
    return Recovery::kRefused;
  }
  // Kept open: the recovery's save marks itself in it, and, should that
  // save fail, the homes added go on into it. A journal that cannot take
  // that mark is left for a run that can, so that no home comes back twice.
  failure = reopenJournal(journal, journalPath, read, journalHeader(content.header).size());
  if (failure.failed()) {
    releaseHomes(records.unsaved);
    turnJournalOff("use", failure.reason, report);
    return Recovery::kNothing;
  }
  bool anyHome = !records.unsaved.empty();
  finishRecovery(records.unsaved, records.changed, records.leftOut, homes, report);
  return anyHome ? Recovery::kRecovered : Recovery::kNothing;
}

// A journal that is a link, not a regular file, or another user's is not
// read: the run goes on, its homes kept only at exit.
bool RunStorage::trustJournal(const struct stat& found, StorageReport& report) {
  std::string reason = distrust(found);
  if (reason.empty()) {
    return true;
  }
  turnJournalOff("use", reason, report);
  return false;
}

// Appends the homes recovered to `homes`, says so, and keeps the bytes of a
// journal with damaged records; a journal with nothing to recover ends
// without a word.
void RunStorage::finishRecovery(HomeList& recovered, bool changed, size_t leftOut, HomeList& homes,
                                StorageReport& report) {
  std::string keptAs;
  keepJournal = leftOut > 0 && !keepDamagedJournal(keptAs);
  if (!recovered.empty() || leftOut > 0) {
    report.messages.push_back(
        recoveredMessage(journalPath, recovered.size(), changed, leftOut, keptAs));
  }
  journalHoldsHomes = !recovered.empty();
  homes.splice(homes.end(), recovered);
  if (!journalHoldsHomes) {
    endJournal();
  }
}

// Copies the journal's bytes, damaged records and all, to a new file beside
// it, NAME.journal.damaged or, where that is taken, .damaged.N; false when
// they cannot be kept.
bool RunStorage::keepDamagedJournal(std::string& keptAs) {
  for (int number = 0; number < 1000; ++number) {
    std::string suffix = number == 0 ? "" : std::to_string(number);
    keptAs = joined({journalPath.string(), ".damaged", suffix.empty() ? "" : ".", suffix});
    FileError failure = copyToNewFile(journalPath, keptAs);
    if (!failure.failed()) {
      return true;
    }
    if (failure.systemError != EEXIST) {
      break;
    }
  }
  keptAs.clear();
  return false;
}

// Once saved, the file that needed a backup is the program's own.
void RunStorage::saveRecovered(const HomeList& homes, StorageReport& report) {
  FileError failure = save(homes);
  if (failure.failed()) {
    report.messages.push_back(failureMessage("save", failure.reason) +
                              savedInJournal("the homes recovered stay"));
    return;
  }
  endJournal();
  keepOldFile = false;
}

FileError RunStorage::save(const HomeList& homes) {
  return saveHomes(homes, keepOldFile, [this](const SavedFile& saved) { markSave(saved); });
}

// Marks in the journal, before save.dat is replaced, which file it will be,
// so that the next run knows which of the journal's homes save.dat holds. A
// mark that cannot be made durable still tells after a kill.
void RunStorage::markSave(const SavedFile& saved) {
  if (journal.file.isOpen() && !writeToJournal(journal, framedRecord(saveMark(saved))).failed()) {
    static_cast<void>(syncJournal(journal));
  }
}

// Once save.dat holds every home of the journal: the journal is removed, or,
// where it cannot be, emptied of its records and kept for the run's next
// homes.
void RunStorage::endJournal() {
  journalHoldsHomes = false;
  if (keepJournal || !journalIsAt(journal, journalPath)) {
    closeJournal(journal,
                 journal.state == JournalFile::kOff ? JournalFile::kOff : JournalFile::kNone);
    return;
  }
  if (!removeFile(journalPath).failed()) {
    // Else a power cut may bring it back; its mark still tells its homes saved.
    static_cast<void>(syncFolder(folderOf(journalPath)));
    closeJournal(journal,
                 journal.state == JournalFile::kOff ? JournalFile::kOff : JournalFile::kNone);
    return;
  }
  if (resetJournal(journal).failed()) {
    closeJournal(journal, JournalFile::kOff);
  }
}

// Only a warning: the user may still list homes, and the save at exit
// reports its own failure.
void RunStorage::checkSave(StorageReport& report) {
  FileError failure = checkSaveHomes(keepOldFile);
  if (failure.failed()) {
    report.messages.push_back(
        joined({"habitats: warning: ", kSaveFileName, " cannot be saved at exit (", failure.reason,
                "); the homes added in this run will ",
                journalCanKeepHomes()
                    ? joined({"be kept in ", journalPath.string(), " for the next start"})
                    : std::string("be lost")}));
  } else if (nlink_t others = otherNamesOfSaveFile(); others > 0) {
    report.messages.push_back(otherNamesWarning(others));
  }
}

bool RunStorage::journalCanKeepHomes() const {
  if (journal.state == JournalFile::kOpen) {
    return true;
  }
  return locked && journal.state == JournalFile::kNone && !checkCreatable(journalPath).failed();
}

bool RunStorage::makeJournal(StorageReport& report) {
  if (!locked) {
    // Without the lock, a journal there may be another run's.
    turnJournalOff("make", joined({kSaveFileName, " is not locked"}), report);
    return false;
  }
  // The owner and permissions of save.dat, which it extends, but always
  // writable by its owner, since it is appended to after it is made.
  std::optional<struct stat> like = statusOf(kSaveFileName);
  if (like) {
    like->st_mode |= S_IRUSR | S_IWUSR;
  }
  std::string header = journalHeader(journalHeaderLine(currentSaveFile(), homesHeld));
  FileError failure = createJournal(journal, journalPath, header, like);
  if (failure.failed()) {
    turnJournalOff("make", failure.reason, report);
    return false;
  }
  return true;
}

// Stops journaling for the rest of the run, saying why once. The file stays
// open, if it is, for the mark of the save at exit.
void RunStorage::turnJournalOff(const char* what, const std::string& reason,
                                StorageReport& report) {
  journal.state = JournalFile::kOff;
  report.messages.push_back(
      joined({"habitats: warning: cannot ", what, " ", journalPath.string(), " (", reason,
              "); homes added from now on are kept only at exit"}));
}

// "; HOMES kept in NAME.journal for the next start", where the journal is
// still there to keep them.
std::string RunStorage::savedInJournal(const char* homes) const {
  if (!journalIsAt(journal, journalPath)) {
    return "";
  }
  return joined({"; ", homes, " kept in ", journalPath.string(), " for the next start"});
}

std::optional<int> RunStorage::endRun(int status) {
  releaseRunLock(runLock);
  return status;
}
