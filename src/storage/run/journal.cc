#include "storage/run/journal.h"

#include <limits>
#include <optional>
#include <utility>

#include "model/wording.h"
#include "storage/formats/journal_format.h"
#include "storage/formats/record_pieces.h"
#include "storage/formats/record_stream.h"
#include "storage/formats/text_lines.h"
#include "storage/run/file_names.h"
#include "storage/run/file_replace.h"

namespace fs = std::filesystem;

namespace {

// Room for a save's mark, kept free from the journal's start on, so that a
// disk that fills up cannot keep a save from marking itself; reserved this
// much further each time, so that a home rarely costs a call for it.
const uint64_t kMarkBytes = 128;
const uint64_t kReservedAhead = 16 << 10;

std::string recoveredMessage(const fs::path& path, const JournalRecords& records, size_t count,
                             const std::string& keptAs, const FileError& notKept) {
  std::string message = joined({"habitats: recovered ", counted(count, "home", "homes"), " from ",
                                path.string(), ", left by an earlier run"});
  if (records.changed) {
    message += joined({"; ", kSaveFileName,
                       " had changed since, and they were added after its homes, which may "
                       "already hold them"});
  }
  size_t leftOut = records.leftOut;
  if (leftOut > 0) {
    message += joined(
        {"; ", counted(leftOut, "record", "records"), " cut short or damaged ",
         leftOut == 1 ? "was" : "were", " left out, ",
         notKept.failed()
             ? joined({"and the journal's bytes could not be copied aside (", notKept.reason, ")"})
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

// Whether `file` is as this run makes every journal: this user's, and only
// this user's to read and write.
bool isOwnPrivateFile(FileSystem& files, const FileStatus& file) {
  return file.ownerId.user == files.thisUser().user &&
         file.permissions == privateFile(files).permissions;
}

// Reads the open journal `file`: only its first bytes, when they cannot
// begin a journal and the file is not `private`, else all of it; a private
// file is read whole to tell whether it holds anything.
FileError readJournal(OpenFile& file, std::string& text, bool isPrivate) {
  FileError failure = readToEnd(file, text, kJournalStartBytes);
  if (failure.failed() || (!mayBeAJournal(text) && !isPrivate)) {
    return failure;
  }
  return readToEnd(file, text, std::numeric_limits<size_t>::max() - text.size());
}

// save.dat as the journal's marks are to be compared with it: the content
// that the load read; and, for a journal of an older version's, the file,
// whose bytes are read again only where a mark of a save in place may name
// it.
SaveFileNow saveFileNow(FileSystem& files, const JournalText& text, const LoadOutcome& loaded) {
  SaveFileNow now;
  now.content = loaded.content;
  if (text.nonce.empty()) {
    now.exists = files.statusOf(kSaveFileName).has_value();
    now.file = currentSaveFile(files);
    if (now.exists && needsSaveFileCrc(text, now.file)) {
      now.crc = crcOfSaveFile(files);
    }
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

Journal::Recovery Journal::recover(HomeList& homes, LoadOutcome& loaded, StorageReport& report) {
  saveFileContent = pendingContent = loaded.content;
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
  if (!failure.failed() && content.holdsNothing && isOwnPrivateFile(files, read)) {
    // Made by a run that a crash stopped before its first home: nothing to
    // recover. One that cannot be removed keeps this run from making its
    // own, which says so.
    static_cast<void>(files.removeFile(journalPath));
    return Recovery::kNothing;
  }
  JournalRecords records = failure.failed()
                               ? JournalRecords()
                               : readJournalRecords(content, saveFileNow(files, content, loaded));
  if (failure.failed() || !records.known) {
    report.messages.push_back(
        joined({"habitats: cannot read ", journalPath.string(), ": ",
                failure.failed() ? failure.reason : "not a journal of habitats"}));
    return Recovery::kRefused;
  }
  // Kept open: the recovery's save marks itself in it, and, should that
  // save fail, the homes added go on into it. A journal that cannot take
  // that mark is left for a run that can, so that no home comes back twice.
  failure = reopen(read, content);
  if (failure.failed()) {
    releaseHomes(records.unsaved);
    turnOff("use", failure.reason, report);
    return Recovery::kNothing;
  }
  if (records.restore) {
    takeInPlaceContent(*records.restore, homes, loaded);
  }
  bool mustSave = !records.unsaved.empty() || records.restore;
  finishRecovery(records, text, homes, report, mustSave);
  return mustSave ? Recovery::kRecovered : Recovery::kNothing;
}

void Journal::add(const Habitat& home, StorageReport& report) {
  if (state == State::kOff || (state != State::kOpen && !make(report))) {
    return;
  }
  // Written whole at once, so that a kill loses no home whose dialog ended,
  // through buffers that do not grow with the home, so that running out of
  // memory loses none either.
  RecordSummary summary = summaryOf(home);
  std::string frame = frameLine(nonce, summary.length, summary.crc);
  FileError failure = reserveFor(frame.size() + summary.length);
  if (!failure.failed()) {
    failure = writeRecord(home, frame, [this](std::string_view bytes) { return write(bytes); });
  }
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

FileError Journal::markSave(const PendingSave& save) {
  pendingContent = save.content;
  if (save.inPlaceContent && !file && state == State::kNone) {
    // Where no journal can be made, the start said so: the save goes on.
    StorageReport saidAtStart;
    make(saidAtStart);
  }
  if (!file) {
    return {};
  }
  std::string mark = save.inPlaceContent ? inPlaceMark(save.content, *save.inPlaceContent)
                                         : saveMark(save.content);
  FileError failure = write(framedRecord(nonce, mark));
  if (!failure.failed()) {
    failure = syncFile();
  }
  if (failure.failed()) {
    failure.reason =
        joined({"cannot mark the save in ", journalPath.string(), ": ", failure.reason});
  }
  return failure;
}

void Journal::end() {
  holdsHomes = false;
  saveFileContent = pendingContent;
  if (!file) {
    return;
  }
  std::optional<bool> atItsName = isAtItsName();
  if (!atItsName) {
    // Perhaps still the journal: kept open, marked by each save from now on,
    // so that the next run finds save.dat named in it.
    keepWhole = true;
  } else if (!*atItsName) {
    close();
    return;
  } else if (!files.removeFile(journalPath).failed()) {
    // Else a power cut may bring it back; its mark still tells its homes saved.
    static_cast<void>(files.syncFolder(folderOf(journalPath)));
    close();
    return;
  }
  // Its header names the save.dat that it was made for; the mark after it
  // names save.dat as it is now. Damaged records that could not be copied
  // aside stay before it.
  FileError failure = keepWhole ? FileError() : file->truncate(headerSize);
  if (!failure.failed()) {
    size = keepWhole ? size : headerSize;
    failure = write(framedRecord(nonce, saveMark(saveFileContent)));
  }
  if (!failure.failed()) {
    failure = syncFile();
  }
  if (failure.failed()) {
    close();
    state = State::kOff;
  }
}

std::unique_ptr<Journal> Journal::successorAt(const std::filesystem::path& path) const {
  auto successor = std::make_unique<Journal>(files);
  successor->journalPath = path;
  successor->saveOwner = saveOwner;
  successor->state = state == State::kForbidden ? State::kForbidden : State::kNone;
  successor->saveFileContent = saveFileContent;
  successor->pendingContent = pendingContent;
  return successor;
}

bool Journal::holdsUnsavedHomes() const { return state == State::kOpen && holdsHomes; }

bool Journal::canKeepHomes() {
  if (state == State::kOpen) {
    return true;
  }
  return state == State::kNone && !checkCreatable(files, journalPath).failed();
}

std::string Journal::keptNote(const char* homes) {
  if (isAtItsName() != true) {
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
    failure = readJournal(*opened, text, isOwnPrivateFile(files, read));
  }
  return failure;
}

// Opens the journal read at start-up, of text `content`, to append to it;
// its name must still give the file `read`.
FileError Journal::reopen(const FileStatus& read, const JournalText& content) {
  File opened;
  FileError failure = files.openForAppending(journalPath, opened);
  std::optional<FileStatus> status = failure.failed() ? std::nullopt : opened->status();
  if (!failure.failed() && !(status && status->identity == read.identity)) {
    failure = changedWhileRead();
  }
  if (failure.failed()) {
    return failure;
  }
  file = std::move(opened);
  state = State::kOpen;
  nonce = content.nonce;
  headerSize = content.headerSize;
  size = static_cast<uint64_t>(status->size);
  // A disk too full for the mark fails the recovery's save, which says so.
  static_cast<void>(reserveFor(0));
  return {};
}

// Takes the content that a save in place was writing when save.dat was
// last seen for the register, in place of what save.dat holds now: that is
// kept as save.dat.bak by the save that follows, as a damaged file is.
void Journal::takeInPlaceContent(const std::string& content, HomeList& homes, LoadOutcome& loaded) {
  releaseHomes(homes);
  homes.clear();
  ContentId now = loaded.content;
  loaded = parseSaveFile(recordPiecesOf(content), homes);
  loaded.content = now;
  loaded.damage = LoadOutcome::kDamaged;
  loaded.warnings = {
      {1, joined({"it matches no save of ", journalPath.string(),
                  ", and its last save was rewriting it in place: a crash may "
                  "have cut that short, so the register is read from the journal"})}};
}

// Appends the homes recovered to `homes`, says so, and keeps `bytes`, those
// of a journal with damaged records, where it can; a journal with nothing
// to recover ends without a word. One whose bytes cannot be copied ends all
// the same, once the recovery's save has marked itself in it: removed, or
// kept whole with the mark at its end.
void Journal::finishRecovery(JournalRecords& records, const std::string& bytes, HomeList& homes,
                             StorageReport& report, bool mustSave) {
  std::string keptAs;
  FileError notKept = records.leftOut > 0 ? keepDamagedCopy(bytes, keptAs) : FileError();
  // A register kept for a save in place is kept whole too: no new journal
  // may take the place of the only file that holds it.
  keepWhole = notKept.failed() || records.restore.has_value();
  recoveredCount = records.unsaved.size();
  if (!records.unsaved.empty() || records.leftOut > 0) {
    report.messages.push_back(
        recoveredMessage(journalPath, records, records.unsaved.size(), keptAs, notKept));
  }
  holdsHomes = mustSave;
  homes.splice(homes.end(), records.unsaved);
  if (!mustSave) {
    end();
  }
}

// Writes the journal's bytes as they were read, damaged records and all, to
// a new file beside it, as private as the journal; why they cannot be kept,
// if they cannot.
FileError Journal::keepDamagedCopy(const std::string& bytes, std::string& keptAs) {
  FileError failure;
  for (int number = 0; number < 1000; ++number) {
    keptAs = damagedCopyName(journalPath, number).string();
    failure = writeNewFile(files, keptAs, giving(bytes), privateFile(files));
    if (failure.kind != FileError::kExists) {
      break;
    }
  }
  return failure;
}

// Makes the journal at its own name, the user's alone, and makes its header
// durable before any home goes into it, so that a crash leaves either no
// journal or one that the next run knows.
bool Journal::make(StorageReport& report) {
  if (state == State::kForbidden) {
    turnOff("make", joined({kSaveFileName, " is not locked"}), report);
    return false;
  }
  FileError failure = files.createForAppending(journalPath, file);
  if (failure.failed()) {
    turnOff("make", failure.reason, report);
    broken = true;
    return false;
  }
  failure = startFile();
  if (failure.failed()) {
    // Its header alone, or a part of it: the next run would remove it too.
    static_cast<void>(files.removeFile(journalPath));
    close();
    // Its header is part of making it: a journal without one was never made.
    turnOff("make", failure.reason, report);
    broken = true;
    return false;
  }
  state = State::kOpen;
  return true;
}

// Writes the new journal's first two lines and makes them durable, its name
// too where the folder can be synced (where it cannot, the start said so).
FileError Journal::startFile() {
  nonce = newNonce();
  std::string start = journalStart(nonce, journalHeaderLine(saveFileContent));
  headerSize = start.size();
  FileError failure = reserveFor(start.size());
  if (!failure.failed()) {
    failure = write(start);
  }
  if (!failure.failed()) {
    failure = syncFile();
  }
  if (!failure.failed()) {
    FileError synced = files.syncFolder(folderOf(journalPath));
    failure = synced.kind == FileError::kUnreadable ? FileError() : synced;
  }
  return failure;
}

// Makes sure that `bytes` more, and a mark after them, fit in the journal.
FileError Journal::reserveFor(size_t bytes) {
  uint64_t needed = size + bytes + kMarkBytes;
  if (needed <= reserved) {
    return {};
  }
  for (uint64_t reserving : {needed + kReservedAhead, needed}) {
    FileError failure = file->reserveSpace(reserving);
    if (!failure.failed() || reserving == needed) {
      reserved = failure.failed() ? reserved : reserving;
      return failure;
    }
  }
  return {};
}

FileError Journal::write(std::string_view bytes) {
  unsyncedRecords = true;
  FileError failure = file->write(bytes);
  if (!failure.failed()) {
    size += bytes.size();
  }
  return failure;
}

FileError Journal::syncFile() {
  FileError failure = file->syncData();
  if (!failure.failed()) {
    unsyncedRecords = false;
  }
  return failure;
}

// Whether the journal's name still gives the file held; nothing when that
// cannot be told.
std::optional<bool> Journal::isAtItsName() {
  std::optional<FileStatus> named = files.linkStatusOf(journalPath);
  std::optional<FileStatus> held = file ? file->status() : std::nullopt;
  if (!held || !named) {
    return std::nullopt;
  }
  return named->identity == held->identity;
}

// Closes the file, if it is open; a journal that was open may be made
// again, one turned off stays off.
void Journal::close() {
  file.reset();
  headerSize = 0;
  size = 0;
  reserved = 0;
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
