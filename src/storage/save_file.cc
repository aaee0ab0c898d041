#include "storage/save_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace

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

FileError saveHomes(HomeList homes, bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = keepBackup();
    keptAsBackup(failure);
  }
  return failure.failed() ? failure : replaceFile(kSaveFileName, saveFileOf(homes));
}
