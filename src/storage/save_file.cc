#include "storage/save_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "storage/checksum.h"
#include "storage/file_replace.h"
#include "storage/record_pieces.h"
#include "storage/system_file.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

void keptAsBackup(FileError& failure) {
  if (failure.failed()) {
    failure.reason =
        joined({"keeping its old content as ", kBackupFileName, " failed: ", failure.reason});
  }
}

// Why the backup cannot be kept whatever the folder allows: save.dat.bak is
// save.dat's own file, or is neither a file nor a link that can be moved
// aside.
FileError checkBackupName() {
  std::optional<struct stat> backup = linkStatusOf(kBackupFileName);
  if (!backup) {
    return {};
  }
  if (linkChainReaches(kSaveFileName, *backup)) {
    return {FileError::kFailed, joined({kBackupFileName, " is ", kSaveFileName, "'s own file"})};
  }
  if (!S_ISREG(backup->st_mode) && !S_ISLNK(backup->st_mode)) {
    return notRegularFile();
  }
  return {};
}

// Whether save.dat.bak already holds exactly the bytes of save.dat.
bool backupHoldsTheSameBytes() {
  std::optional<struct stat> backup = linkStatusOf(kBackupFileName);
  std::optional<struct stat> saved = statusOf(kSaveFileName);
  return backup && saved && S_ISREG(backup->st_mode) && backup->st_size == saved->st_size &&
         holdSameBytes(kBackupFileName, kSaveFileName);
}

// The highest N of the save.dat.bak.N in the folder, 0 for none.
unsigned long highestBackupNumber() {
  const std::string prefix = joined({kBackupFileName, "."});
  std::vector<std::string> names;
  static_cast<void>(namesIn(".", names));  // an unreadable folder has no number to avoid
  unsigned long highest = 0;
  for (const std::string& name : names) {
    if (name.starts_with(prefix) && name.size() > prefix.size() &&
        name.size() < prefix.size() + 10 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
      highest = std::max(highest, std::stoul(name.substr(prefix.size())));
    }
  }
  return highest;
}

// Moves save.dat.bak aside to the next free save.dat.bak.N.
FileError moveOldBackupAside() {
  FileError failure;
  for (unsigned long number = highestBackupNumber() + 1;; ++number) {
    std::string numbered = joined({kBackupFileName, ".", std::to_string(number)});
    failure = renameWithoutReplacing(kBackupFileName, numbered);
    if (failure.systemError != EEXIST) {
      return failure;
    }
  }
}

// Keeps the bytes of save.dat as a new save.dat.bak; an older backup with
// other bytes is first moved aside, so that no backup is ever lost.
FileError keepBackup() {
  FileError failure = checkBackupName();
  if (failure.failed() || backupHoldsTheSameBytes()) {
    return failure;
  }
  if (linkStatusOf(kBackupFileName)) {
    failure = moveOldBackupAside();
  }
  return failure.failed() ? failure : copyToNewFile(kSaveFileName, kBackupFileName);
}

SavedFile savedFileOf(const Replacement& replacement) {
  SavedFile saved;
  saved.device = replacement.file.st_dev;
  saved.inode = replacement.file.st_ino;
  saved.size = replacement.file.st_size;
  if (replacement.inPlaceContent) {
    saved.inPlace = true;
    saved.size = static_cast<int64_t>(replacement.inPlaceContent->size());
    saved.crc = crc32Of(*replacement.inPlaceContent);
  } else {
    saved.seconds = replacement.file.st_mtim.tv_sec;
    saved.nanoseconds = replacement.file.st_mtim.tv_nsec;
  }
  return saved;
}

// The CRC-32 of the bytes of save.dat, when they can be read.
std::optional<uint32_t> crcOfSaveFile() {
  Descriptor file;
  uint32_t crc = kEmptyCrc32;
  FileError failure = openForReading(kSaveFileName, file);
  if (!failure.failed()) {
    failure = readChunks(file, std::numeric_limits<size_t>::max(),
                         [&crc](std::string_view chunk) { crc = crc32Update(crc, chunk); });
  }
  return failure.failed() ? std::nullopt : std::optional<uint32_t>(crc);
}

}  // namespace

SavedFile currentSaveFile() {
  SavedFile current;
  if (std::optional<struct stat> status = statusOf(kSaveFileName)) {
    current = savedFileOf({*status, std::nullopt});
  }
  return current;
}

bool saveFileIs(const SavedFile& saved) {
  std::optional<struct stat> status = statusOf(kSaveFileName);
  if (!status || static_cast<uint64_t>(status->st_dev) != saved.device ||
      static_cast<uint64_t>(status->st_ino) != saved.inode || status->st_size != saved.size) {
    return false;
  }
  if (saved.inPlace) {
    return crcOfSaveFile() == saved.crc;
  }
  return status->st_mtim.tv_sec == saved.seconds && status->st_mtim.tv_nsec == saved.nanoseconds;
}

FileError removeLeftoversOfKilledSaves() {
  FileError failure = removeLeftoverTemporaries(kSaveFileName);
  return failure.failed() ? failure : removeLeftoverTemporaries(kBackupFileName);
}

LoadOutcome loadHomes(HomeList& homes) {
  fs::path target;
  LoadOutcome loaded;
  loaded.readFailure = followLinks(kSaveFileName, target);
  Descriptor file;
  if (!loaded.readFailure.failed()) {
    loaded.readFailure = openForReading(target, file);
  }
  if (!loaded.readFailure.failed()) {
    auto readFile = [&file](std::string& bytes, size_t size) {
      return readInto(file, bytes, size);
    };
    loaded = parseSaveFile(recordPiecesOf(readFile, kReadSize), homes);
  }
  return loaded;
}

bool mustNotUse(const LoadOutcome& loaded) {
  return loaded.readFailure.failed() && loaded.readFailure.kind != FileError::kMissing;
}

bool mustKeepOldFile(const LoadOutcome& loaded) { return loaded.damage != LoadOutcome::kNone; }

FileError checkSaveHomes(bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = checkBackupName();
    if (!failure.failed()) {
      failure = checkCreatable(kBackupFileName);
    }
    keptAsBackup(failure);
  }
  return failure.failed() ? failure : checkReplaceable(kSaveFileName);
}

nlink_t otherNamesOfSaveFile() {
  std::optional<struct stat> saved = statusOf(kSaveFileName);
  return saved && S_ISREG(saved->st_mode) ? saved->st_nlink - 1 : 0;
}

FileError saveHomes(HomeList homes, bool keepOldFile, const BeforeSaving& beforeSaving) {
  FileError failure;
  if (keepOldFile) {
    failure = keepBackup();
    keptAsBackup(failure);
  }
  if (failure.failed()) {
    return failure;
  }
  BeforeReplacing beforeReplacing;
  if (beforeSaving) {
    beforeReplacing = [&beforeSaving](const Replacement& replacement) {
      beforeSaving(savedFileOf(replacement));
    };
  }
  return replaceFile(kSaveFileName, saveFileOf(homes), {}, beforeReplacing);
}
