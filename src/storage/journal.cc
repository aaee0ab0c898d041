#include "storage/journal.h"

#include <limits>
#include <optional>
#include <utility>

#include "storage/file_names.h"
#include "storage/file_replace.h"
#include "storage/journal_format.h"
#include "storage/record_stream.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

std::string recoveredMessage(const fs::path& path, const JournalRecords& records, size_t count,
                             const std::string& keptAs) {
  std::string message = joined({"habitats: recovered ", counted(count, "home", "homes"), " from ",
                                path.string(), ", left by an earlier run"});
  if (records.changed) {
    message +=
        joined({"; ", kSaveFileName, " had changed since, and they were added after its homes"});
  }
  size_t leftOut = records.leftOut;
  if (leftOut > 0) {
    message += joined({"; ", counted(leftOut, "record", "records"), " cut short or damaged ",
                       leftOut == 1 ? "was" : "were", " left out, ",
                       keptAs.empty() ? std::string("and the journal is kept as it is")
                                      : "and the journal's bytes are kept in " + keptAs});
  }
  return message;
}

// Why a journal of status `found` may not be read, "" when it may: only a
// regular file of this user's, or of the owner of save.dat (`saveOwner`),
// is.
std::string distrust(FileSystem& files, const FileStatus& found,
                     const std::optional<OwnerId>& saveOwner) {
  if (found.kind == FileKind::kLink) {
    return "a link is not followed";
  }
  if (found.kind != FileKind::kRegular) {
    return "not a regular file";
  }
  uint64_t owner = found.ownerId.user;
  if (owner != files.thisUser().user && !(saveOwner && owner == saveOwner->user)) {
    return "it is another user's file";
  }
  return "";
}

// A file that only its user may open, as every journal is.
FileStatus privateFile(FileSystem& files) {
  FileStatus status;
  status.ownerId = files.thisUser();
  status.permissions = fs::perms::owner_read | fs::perms::owner_write;
  return status;
}

// Gives `bytes`, then nothing.
ContentSource giving(std::string bytes) {
  return [content = std::move(bytes)](std::string& chunk) mutable {
    chunk = std::exchange(content, std::string());
    return FileError();
  };
}

// Reads the open journal `file`: only its first bytes, when they cannot
// begin a journal, else all of it.
FileError readJournal(OpenFile& file, std::string& text) {
  FileError failure = readToEnd(file, text, kJournalStartBytes);
  if (failure.failed() || !mayBeAJournal(text)) {
    return failure;
  }
  return readToEnd(file, text, std::numeric_limits<size_t>::max() - text.size());
}

// save.dat as the journal's marks are to be compared with it; its bytes
// are read only where a mark of a save in place may name it.
SaveFileNow saveFileNow(FileSystem& files, const JournalText& text) {
  SaveFileNow now;
  now.exists = files.statusOf(kSaveFileName).has_value();
  now.file = currentSaveFile(files);
  if (now.exists && needsSaveFileCrc(text, now.file)) {
    now.crc = crcOfSaveFile(files);
  }
  return now;
}

FileError changedWhileRead() { return {FileError::kFailed, "it changed while it was read"}; }

}  // namespace

void Journal::placeBeside(const fs::path& target, const std::optional<FileStatus>& saveFile) {
  journalPath = journalNameFor(target);
  saveOwner.reset();
  if (saveFile) {
    saveOwner = saveFile->ownerId;
  }
}

void Journal::allowMaking() {
  if (state == State::kForbidden) {
    state = State::kNone;
  }
}

Journal::Recovery Journal::recover(HomeList& homes, StorageReport& report) {
  std::optional<FileStatus> found = files.linkStatusOf(journalPath);
  if (!found || !trust(*found, report)) {
    return Recovery::kNothing;
  }
  FileStatus read;
  std::string text;
  FileError failure = readEarlier(*found, read, text);
  if (!failure.failed() && !trust(read, report)) {
    return Recovery::kNothing;
  }
  JournalText content = parseJournal(text);
  JournalRecords records = failure.failed()
                               ? JournalRecords()
                               : readJournalRecords(content, saveFileNow(files, content));
  if (failure.failed() || !records.known) {
    report.messages.push_back(
        joined({"habitats: cannot read ", journalPath.string(), ": ",
                failure.failed() ? failure.reason : "not a journal of habitats"}));
    return Recovery::kRefused;
  }
  // Kept open: the recovery's save marks itself in it, and, should that
  // save fail, the homes added go on into it. A journal that cannot take
  // that mark is left for a run that can, so that no home comes back twice.
  failure = reopen(read, journalHeader(content.header).size());
  if (failure.failed()) {
    releaseHomes(records.unsaved);
    turnOff("use", failure.reason, report);
    return Recovery::kNothing;
  }
  bool anyHome = !records.unsaved.empty();
  finishRecovery(records, text, homes, report);
  return anyHome ? Recovery::kRecovered : Recovery::kNothing;
}

void Journal::add(const Habitat& home, StorageReport& report) {
  if (state == State::kOff || (state != State::kOpen && !make(report))) {
    return;
  }
  // Written whole at once, so that a kill loses no home whose dialog ended,
  // through buffers that do not grow with the home, so that running out of
  // memory loses none either.
  RecordSummary summary = summaryOf(home);
  FileError failure = writeRecord(home, frameLine(summary.length, summary.crc),
                                  [this](std::string_view bytes) { return write(bytes); });
  if (failure.failed()) {
    turnOff("write", failure.reason, report);
    broken = true;
  } else {
    holdsHomes = true;
  }
}

bool Journal::unsynced() const { return state == State::kOpen && unsyncedRecords; }

void Journal::sync(StorageReport& report) {
  if (!unsynced()) {
    return;
  }
  FileError failure = syncFile();
  if (failure.failed()) {
    turnOff("sync", failure.reason, report);
    broken = true;
  }
}

// A mark that cannot be made durable still tells after a kill.
void Journal::markSave(const SavedFile& saved) {
  if (file && !write(framedRecord(saveMark(saved))).failed()) {
    static_cast<void>(syncFile());
  }
}

void Journal::end() {
  holdsHomes = false;
  if (mustKeepFile || !isAtItsName()) {
    close();
    return;
  }
  if (!files.removeFile(journalPath).failed()) {
    // Else a power cut may bring it back; its mark still tells its homes saved.
    static_cast<void>(files.syncFolder(folderOf(journalPath)));
    close();
    return;
  }
  FileError failure = file->truncate(headerSize);
  if (failure.failed() || file->syncData().failed()) {
    close();
    state = State::kOff;
  }
}

bool Journal::holdsUnsavedHomes() const { return state == State::kOpen && holdsHomes; }

bool Journal::canKeepHomes() {
  if (state == State::kOpen) {
    return true;
  }
  return state == State::kNone && !checkCreatable(files, journalPath).failed();
}

std::string Journal::keptNote(const char* homes) {
  if (!isAtItsName()) {
    return "";
  }
  return joined({"; ", homes, " kept in ", journalPath.string(), " for the next start"});
}

// A journal that is a link, not a regular file, or another user's is not
// read: the run goes on, its homes kept only at exit. Told first by its
// name, for the message, then by the file opened, which decides.
bool Journal::trust(const FileStatus& found, StorageReport& report) {
  std::string reason = distrust(files, found, saveOwner);
  if (reason.empty()) {
    return true;
  }
  turnOff("use", reason, report);
  return false;
}

// Reads the journal that `found` is, never through a link; `read` is the
// file as it was read.
FileError Journal::readEarlier(const FileStatus& found, FileStatus& read, std::string& text) {
  File opened;
  FileError failure = files.openWithoutFollowing(journalPath, opened, read);
  if (!failure.failed() && read.identity != found.identity) {
    failure = changedWhileRead();
  }
  if (!failure.failed()) {
    failure = readJournal(*opened, text);
  }
  return failure;
}

// Opens the journal read at start-up to append to it; its name must still
// give the file `read`.
FileError Journal::reopen(const FileStatus& read, uint64_t size) {
  File opened;
  FileError failure = files.openForAppending(journalPath, opened);
  std::optional<FileStatus> status = failure.failed() ? std::nullopt : opened->status();
  if (!failure.failed() && !(status && status->identity == read.identity)) {
    failure = changedWhileRead();
  }
  if (!failure.failed()) {
    file = std::move(opened);
    state = State::kOpen;
    headerSize = size;
  }
  return failure;
}

// Appends the homes recovered to `homes`, says so, and keeps `bytes`, those
// of a journal with damaged records; a journal with nothing to recover ends
// without a word.
void Journal::finishRecovery(JournalRecords& records, const std::string& bytes, HomeList& homes,
                             StorageReport& report) {
  std::string keptAs;
  mustKeepFile = records.leftOut > 0 && !keepDamagedCopy(bytes, keptAs);
  if (!records.unsaved.empty() || records.leftOut > 0) {
    report.messages.push_back(
        recoveredMessage(journalPath, records, records.unsaved.size(), keptAs));
  }
  holdsHomes = !records.unsaved.empty();
  homes.splice(homes.end(), records.unsaved);
  if (!holdsHomes) {
    end();
  }
}

// Writes the journal's bytes as they were read, damaged records and all, to
// a new file beside it, as private as the journal; false when they cannot
// be kept.
bool Journal::keepDamagedCopy(const std::string& bytes, std::string& keptAs) {
  for (int number = 0; number < 1000; ++number) {
    keptAs = damagedCopyName(journalPath, number).string();
    FileError failure = writeNewFile(files, keptAs, giving(bytes), privateFile(files));
    if (!failure.failed()) {
      return true;
    }
    if (failure.kind != FileError::kExists) {
      break;
    }
  }
  keptAs.clear();
  return false;
}

bool Journal::make(StorageReport& report) {
  if (state == State::kForbidden) {
    turnOff("make", joined({kSaveFileName, " is not locked"}), report);
    return false;
  }
  // Its user's alone, whoever may read save.dat: the homes of a run are no
  // other user's to read or to add to before they are saved.
  std::string header = journalHeader(journalHeaderLine(currentSaveFile(files)));
  FileError failure = writeNewFile(files, journalPath, giving(header), privateFile(files));
  if (!failure.failed()) {
    failure = files.openForAppending(journalPath, file);
  }
  if (failure.failed()) {
    turnOff("make", failure.reason, report);
    broken = true;
    return false;
  }
  state = State::kOpen;
  headerSize = header.size();
  return true;
}

FileError Journal::write(std::string_view bytes) {
  unsyncedRecords = true;
  return file->write(bytes);
}

FileError Journal::syncFile() {
  FileError failure = file->syncData();
  if (!failure.failed()) {
    unsyncedRecords = false;
  }
  return failure;
}

bool Journal::isAtItsName() {
  std::optional<FileStatus> named = files.linkStatusOf(journalPath);
  std::optional<FileStatus> held = file ? file->status() : std::nullopt;
  return named && held && named->identity == held->identity;
}

// Closes the file, if it is open; a journal that was open may be made
// again, one turned off stays off.
void Journal::close() {
  file.reset();
  headerSize = 0;
  unsyncedRecords = false;
  if (state == State::kOpen) {
    state = State::kNone;
  }
}

// Stops journaling for the rest of the run, saying why once. The file stays
// open, if it is, for the mark of the save at exit.
void Journal::turnOff(const char* what, const std::string& reason, StorageReport& report) {
  state = State::kOff;
  report.messages.push_back(
      joined({"habitats: warning: cannot ", what, " ", journalPath.string(), " (", reason,
              "); homes added from now on are kept only at exit"}));
}
