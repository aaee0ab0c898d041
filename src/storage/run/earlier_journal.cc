#include "storage/run/earlier_journal.h"

#include <limits>
#include <utility>

#include "storage/formats/record_pieces.h"
#include "storage/run/access_policy.h"
#include "storage/run/file_names.h"
#include "storage/run/file_replace.h"
#include "storage/run/older_journal.h"
#include "storage/run/save_file.h"

namespace fs = std::filesystem;

namespace {

// What the run does with the journal of status `found`, and why, where it
// is not read, in `earlier`: only a regular file of this user's, or of the
// owner of save.dat (`saveOwner`), is read; another user's ends the run.
EarlierJournal::Kind useOf(FileSystem& files, const FileStatus& found,
                           const std::optional<OwnerId>& saveOwner, EarlierJournal& earlier) {
  switch (journalUse(found, files.thisUser(), saveOwner)) {
    case JournalUse::kRead:
      return EarlierJournal::kRead;
    case JournalUse::kSetAside:
      earlier.why = found.kind == FileKind::kLink ? linkNotFollowed() : notRegularFile();
      return EarlierJournal::kUnsafe;
    case JournalUse::kRefused:
      break;
  }
  earlier.owner = found.ownerId.user;
  return EarlierJournal::kOtherUsers;
}

// A file that only its user may open, as every journal is.
FileStatus privateFile(FileSystem& files) {
  FileStatus status;
  status.ownerId = files.thisUser();
  status.permissions = privatePermissions();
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
  return isPrivateFileOf(file, files.thisUser());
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

// Reads the journal that `found` is, never through a link; `read` is the
// file as it was read.
FileError readFound(FileSystem& files, const fs::path& path, const FileStatus& found,
                    FileStatus& read, std::string& bytes) {
  File opened;
  FileError failure = files.openWithoutFollowing(path, opened, read);
  if (!failure.failed() && read.identity != found.identity) {
    failure = changedWhileRead();
  }
  if (!failure.failed()) {
    failure = readJournal(*opened, bytes, isOwnPrivateFile(files, read));
  }
  return failure;
}

// The journal `found` that could not be read, as `failure` says: another
// user's, as a teammate's private journal, is theirs to free.
EarlierJournal unreadable(const FileError& failure, const FileStatus& found, const OwnerId& user) {
  EarlierJournal earlier;
  earlier.kind = EarlierJournal::kUnreadable;
  earlier.why = reasonOnly(failure.kind, failure);
  if (isAnotherUsers(found, user)) {
    earlier.kind = EarlierJournal::kOtherUsers;
    earlier.owner = found.ownerId.user;
  }
  return earlier;
}

}  // namespace

EarlierJournal readEarlierJournal(FileSystem& files, const fs::path& path,
                                  const std::optional<OwnerId>& saveOwner,
                                  const LoadOutcome& loaded) {
  EarlierJournal earlier;
  std::optional<FileStatus> found = files.linkStatusOf(path);
  if (!found) {
    return earlier;
  }
  earlier.kind = useOf(files, *found, saveOwner, earlier);
  FileError failure;
  if (earlier.kind == EarlierJournal::kRead) {
    failure = readFound(files, path, *found, earlier.read, earlier.bytes);
  }
  if (earlier.kind == EarlierJournal::kRead && !failure.failed()) {
    earlier.kind = useOf(files, earlier.read, saveOwner, earlier);
  }
  if (earlier.kind != EarlierJournal::kRead) {
    return earlier;
  }
  if (failure.failed()) {
    return unreadable(failure, *found, files.thisUser());
  }
  earlier.text = parseJournal(earlier.bytes);
  if (earlier.text.holdsNothing && isOwnPrivateFile(files, earlier.read)) {
    earlier.kind = EarlierJournal::kHoldsNothing;
    return earlier;
  }
  earlier.records = readJournalRecords(earlier.text, saveFileNow(files, earlier.text, loaded));
  earlier.kind = earlier.records.known ? EarlierJournal::kRead : EarlierJournal::kUnreadable;
  // Not a journal of the program's: unreadable, with no failure to tell.
  earlier.why = {};
  return earlier;
}

FileError keepDamagedCopy(FileSystem& files, const fs::path& path, const std::string& bytes,
                          std::string& keptAs) {
  FileError failure;
  for (int number = 0; number < 1000; ++number) {
    keptAs = damagedCopyName(path, number).string();
    failure = writeNewFile(files, keptAs, giving(bytes), privateFile(files));
    if (failure.kind != FileError::kExists) {
      break;
    }
  }
  return failure;
}

void takeInPlaceContent(const std::string& content, HomeList& homes, LoadOutcome& loaded) {
  releaseHomes(homes);
  homes.clear();
  ContentId now = loaded.content;
  loaded = parseSaveFile(recordPiecesOf(content), homes);
  loaded.content = now;
  loaded.damage = LoadOutcome::kDamaged;
  // Told by the recovery in place of the load's warnings.
  loaded.warnings.clear();
}
