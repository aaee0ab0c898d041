#include "storage/run_storage.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <utility>

#include "storage/file_replace.h"
#include "storage/journal_format.h"
#include "storage/save_file.h"
#include "storage/save_format.h"
#include "storage/system_file.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

// The save.dat that a journal extends, as its header line names it.
struct SavedFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  uint64_t homes = 0;  // the homes that the register then held

  bool operator==(const SavedFileIdentity&) const = default;
};

SavedFileIdentity identityOfSaveFile(uint64_t homes) {
  SavedFileIdentity identity;
  identity.homes = homes;
  if (std::optional<struct stat> status = statusOf(kSaveFileName)) {
    identity.device = status->st_dev;
    identity.inode = status->st_ino;
    identity.size = status->st_size;
    identity.seconds = status->st_mtim.tv_sec;
    identity.nanoseconds = status->st_mtim.tv_nsec;
  }
  return identity;
}

// "extends DEVICE INODE SIZE SECONDS.NANOSECONDS HOMES"
std::string identityLine(const SavedFileIdentity& identity) {
  char line[160];
  std::snprintf(line, sizeof line,
                "extends %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64 " %" PRIu64,
                identity.device, identity.inode, identity.size, identity.seconds,
                identity.nanoseconds, identity.homes);
  return line;
}

bool parseIdentityLine(const std::string& line, SavedFileIdentity& identity) {
  int consumed = 0;
  return std::sscanf(line.c_str(),
                     "extends %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 " %" SCNu64
                     "%n",
                     &identity.device, &identity.inode, &identity.size, &identity.seconds,
                     &identity.nanoseconds, &identity.homes, &consumed) == 6 &&
         static_cast<size_t>(consumed) == line.size();
}

std::string homesText(size_t count) {
  return std::to_string(count) + (count == 1 ? " home" : " homes");
}

std::string recordOfHomes(const HomeList& homes) {
  std::string records;
  for (const Habitat* home : homes) {
    records += recordOf(*home);
  }
  return records;
}

// The homes of a journal's records, up to the first that is not one whole
// home; `lastLeftOut` is set when one was left out.
HomeList homesOfRecords(const std::vector<std::string>& records, bool& lastLeftOut) {
  HomeList homes;
  for (const std::string& record : records) {
    HomeList one;
    bool sixLines =
        std::count(record.begin(), record.end(), '\n') == kLinesPerRecord && record.ends_with('\n');
    LoadOutcome loaded =
        sixLines ? parseSaveFile(recordPiecesOf("1\n" + record), one) : LoadOutcome{};
    if (!sixLines || one.size() != 1 || loaded.damage == LoadOutcome::kDamaged ||
        loaded.damage == LoadOutcome::kPartlyWritten) {
      releaseHomes(one);
      lastLeftOut = true;
      break;
    }
    homes.splice(homes.end(), one);
  }
  return homes;
}

// Whether save.dat ends with the journal's homes: the run that wrote it
// saved, and was ended before it could remove the journal.
bool alreadySaved(const HomeList& homes, const HomeList& journaled, uint64_t homesExtended) {
  if (homes.size() != homesExtended + journaled.size()) {
    return false;
  }
  HomeList last(std::prev(homes.end(), static_cast<long>(journaled.size())), homes.end());
  return recordOfHomes(last) == recordOfHomes(journaled);
}

std::string recoveredMessage(const fs::path& path, size_t count, bool changed, bool lastLeftOut) {
  std::string message = joined({"habitats: recovered ", homesText(count), " from ", path.string(),
                                ", left by a run that did not end"});
  if (changed) {
    message +=
        joined({"; ", kSaveFileName, " had changed since, and they were added after its homes"});
  }
  if (lastLeftOut) {
    message += "; its last record was cut short or damaged, and was left out";
  }
  return message;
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
  return joined({"habitats: warning: ", kSaveFileName, " has ", std::to_string(others),
                 others == 1 ? " other name" : " other names",
                 " (hard links); the save replaces this name only, and the other names keep the "
                 "old register"});
}

// "NAME.journal" beside the file NAME that save.dat finally names.
fs::path journalPathFor(const fs::path& saveFile) {
  fs::path target = resolveLinks(saveFile);
  return target.parent_path() / (target.filename().string() + ".journal");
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
  if (journal.state == JournalFile::kOff) {
    return report;
  }
  appendToJournal(journal, framedRecord(recordOf(home)));
  if (journalBufferIsFull(journal)) {
    writeBuffered(report);
  }
  return report;
}

bool RunStorage::unsynced() const { return journal.state != JournalFile::kOff && journal.unsynced; }

StorageReport RunStorage::sync() {
  StorageReport report;
  if (!unsynced() || !writeBuffered(report)) {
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
  FileError failure = saveHomes(homes, keepOldFile);
  if (failure.failed()) {
    std::string message = failureMessage("save", failure.reason);
    if (journalKeepsHomes()) {
      message += joined({"; the homes added in this run are kept in ", journalPath.string(),
                         " for the next start"});
    }
    report.messages.push_back(std::move(message));
  } else {
    removeJournal();
  }
  report.endStatus = endRun(failure.failed() ? 1 : 0);
  return report;
}

RunStorage::Recovery RunStorage::recoverJournal(HomeList& homes, StorageReport& report) {
  if (!linkStatusOf(journalPath)) {
    return Recovery::kNothing;
  }
  std::string text;
  FileError failure = readJournal(journalPath, text);
  JournalText content = parseJournal(text);
  SavedFileIdentity extends;
  if (failure.failed() || !content.known || !parseIdentityLine(content.header, extends)) {
    report.messages.push_back(
        joined({"habitats: cannot read ", journalPath.string(), ": ",
                failure.failed() ? failure.reason : "not a journal of habitats"}));
    return Recovery::kRefused;
  }
  bool lastLeftOut = content.lastLeftOut;
  HomeList journaled = homesOfRecords(content.records, lastLeftOut);
  bool changed = !(identityOfSaveFile(homes.size()) == extends);
  if (changed && !lastLeftOut && alreadySaved(homes, journaled, extends.homes)) {
    releaseHomes(journaled);
    // Left behind, its homes are found already saved by the next run too.
    static_cast<void>(removeIfPresent(journalPath));
    return Recovery::kNothing;
  }
  size_t count = journaled.size();
  homes.splice(homes.end(), journaled);
  report.messages.push_back(recoveredMessage(journalPath, count, changed, lastLeftOut));
  return Recovery::kRecovered;
}

// Once saved, the file that needed a backup is the program's own.
void RunStorage::saveRecovered(const HomeList& homes, StorageReport& report) {
  homesHeld = homes.size();
  FileError failure = saveHomes(homes, keepOldFile);
  if (failure.failed()) {
    report.messages.push_back(failureMessage("save", failure.reason));
    return;
  }
  removeJournal();
  keepOldFile = false;
}

// Only a warning: the user may still list homes, and the save at exit
// reports its own failure.
void RunStorage::checkSave(StorageReport& report) const {
  FileError failure = checkSaveHomes(keepOldFile);
  if (failure.failed()) {
    report.messages.push_back(
        joined({"habitats: warning: ", kSaveFileName, " cannot be saved at exit (", failure.reason,
                "); the homes added in this run will be lost"}));
  } else if (nlink_t others = otherNamesOfSaveFile(); others > 0) {
    report.messages.push_back(otherNamesWarning(others));
  }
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
  std::string header = journalHeader(identityLine(identityOfSaveFile(homesHeld)));
  std::string waiting = std::move(journal.unwritten);
  FileError failure = createJournal(journal, journalPath, header, like);
  journal.unwritten = std::move(waiting);
  if (failure.failed()) {
    turnJournalOff("make", failure.reason, report);
    return false;
  }
  return true;
}

// Writes the records gathered in memory, making the journal first if this
// run has none yet; false when the journal is off.
bool RunStorage::writeBuffered(StorageReport& report) {
  if (journal.state == JournalFile::kNotMade && !makeJournal(report)) {
    return false;
  }
  if (journal.state != JournalFile::kOpen) {
    return false;
  }
  FileError failure = writeJournal(journal);
  if (failure.failed()) {
    turnJournalOff("write", failure.reason, report);
    return false;
  }
  return true;
}

// Stops journaling for the rest of the run, saying why once.
void RunStorage::turnJournalOff(const char* what, const std::string& reason,
                                StorageReport& report) {
  closeJournal(journal, JournalFile::kOff);
  report.messages.push_back(
      joined({"habitats: warning: cannot ", what, " ", journalPath.string(), " (", reason,
              "); homes added from now on are kept only at exit"}));
}

bool RunStorage::journalKeepsHomes() const {
  return journal.state == JournalFile::kOpen && journal.written && journal.unwritten.empty();
}

void RunStorage::removeJournal() {
  closeJournal(journal, JournalFile::kNotMade);
  // Without the lock, a journal there may be another run's.
  if (locked) {
    // Left behind, its homes are found already saved by the next run.
    static_cast<void>(removeIfPresent(journalPath));
  }
}

std::optional<int> RunStorage::endRun(int status) {
  releaseRunLock(runLock);
  return status;
}
