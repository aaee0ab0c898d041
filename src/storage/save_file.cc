#include "storage/save_file.h"

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>

#include "storage/file_replace.h"
#include "storage/journal.h"
#include "storage/record_reader.h"
#include "storage/system_file.h"

namespace fs = std::filesystem;

namespace {

const char kBackupFile[] = "save.dat.bak";
const size_t kReadSize = size_t{64} << 10;

const std::string kBackupTail =
    std::string("; the file will be kept as ") + kBackupFile + " when the register is saved";

// The lock, held for the life of the run; and the lock file, where the
// folder could not be locked itself, removed at the end of the run.
Descriptor heldLock;
fs::path lockFile;

void warn(const LoadWarning& warning) {
  std::cerr << "habitats: warning: " << kSaveFileName << ':' << warning.line << ": " << warning.what
            << kBackupTail << std::endl;
}

void reportFailure(const char* operation, const FileError& failure) {
  std::cerr << "habitats: cannot " << operation << ' ' << kSaveFileName << ": " << failure.reason
            << std::endl;
}

void keptAsBackup(FileError& failure) {
  if (failure.failed()) {
    failure.reason =
        std::string("keeping its old content as ") + kBackupFile + " failed: " + failure.reason;
  }
}

// ".NAME.lock" beside the file that save.dat finally names.
fs::path lockFileFor(const fs::path& target) {
  std::string name = ".";
  return folderOf(target) / name.append(target.filename().string()).append(".lock");
}

// Why the backup cannot be kept whatever the folder allows: save.dat.bak is
// save.dat's own file, or is neither a file nor a link that can be moved
// aside.
FileError checkBackupName() {
  std::optional<struct stat> backup = linkStatusOf(kBackupFile);
  if (!backup) {
    return {};
  }
  if (linkChainReaches(kSaveFileName, *backup)) {
    return {FileError::kFailed, std::string(kBackupFile) + " is " + kSaveFileName + "'s own file"};
  }
  if (!S_ISREG(backup->st_mode) && !S_ISLNK(backup->st_mode)) {
    return notRegularFile();
  }
  return {};
}

// Whether save.dat.bak already holds exactly the bytes of save.dat.
bool backupHoldsTheSameBytes() {
  std::optional<struct stat> backup = linkStatusOf(kBackupFile);
  std::optional<struct stat> saved = statusOf(kSaveFileName);
  if (!backup || !saved || !S_ISREG(backup->st_mode) || backup->st_size != saved->st_size) {
    return false;
  }
  Descriptor backupFile;
  Descriptor savedFile;
  if (openForReading(kBackupFile, backupFile).failed() ||
      openForReading(kSaveFileName, savedFile).failed()) {
    return false;
  }
  std::string backupBytes;
  std::string savedBytes;
  do {
    backupBytes.clear();
    savedBytes.clear();
    if (readInto(backupFile, backupBytes, kReadSize).failed() ||
        readInto(savedFile, savedBytes, kReadSize).failed() || backupBytes != savedBytes) {
      return false;
    }
  } while (!backupBytes.empty());
  return true;
}

// The highest N of the save.dat.bak.N in the folder, 0 for none.
unsigned long highestBackupNumber() {
  const std::string prefix = std::string(kBackupFile) + ".";
  unsigned long highest = 0;
  std::error_code error;
  for (fs::directory_iterator entry(".", error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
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
    // Built by appending: GCC 12 at -O3 misreads `"." + std::string` as an
    // overlapping copy and warns with -Wrestrict.
    std::string numbered = kBackupFile;
    numbered.append(".").append(std::to_string(number));
    failure = renameWithoutReplacing(kBackupFile, numbered);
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
  if (linkStatusOf(kBackupFile)) {
    failure = moveOldBackupAside();
  }
  return failure.failed() ? failure : copyToNewFile(kSaveFileName, kBackupFile);
}

void warnBoundToFail(const FileError& failure) {
  std::cerr << "habitats: warning: " << kSaveFileName << " cannot be saved at exit ("
            << failure.reason << "); the homes added in this run will be lost" << std::endl;
}

// A save replaces one name; the other names of a file with hard links go on
// naming its old bytes.
void warnOfOtherNames() {
  std::optional<struct stat> saved = statusOf(kSaveFileName);
  if (saved && S_ISREG(saved->st_mode) && saved->st_nlink > 1) {
    std::cerr << "habitats: warning: " << kSaveFileName << " has " << saved->st_nlink - 1
              << (saved->st_nlink == 2 ? " other name" : " other names")
              << " (hard links); the save replaces this name only, and the other names keep the "
                 "old register"
              << std::endl;
  }
}

}  // namespace

FileError lockSaveFile() {
  fs::path target = resolveLinks(kSaveFileName);
  FileError locked = lockFolder(folderOf(target), heldLock);
  if (locked.systemError == EACCES) {
    // A folder that may be written but not read cannot be opened to lock.
    locked = lockThroughFile(lockFileFor(target), heldLock);
    if (!locked.failed()) {
      lockFile = lockFileFor(target);
    }
  }
  if (locked.kind == FileError::kInUse) {
    reportFailure("use", locked);
  } else if (locked.failed()) {
    std::cerr << "habitats: warning: cannot lock " << kSaveFileName << " (" << locked.reason
              << "); another run on " << kSaveFileName << " would not be stopped" << std::endl;
  }
  return locked;
}

void unlockSaveFile() {
  if (!lockFile.empty()) {
    // Removed while still held, so that no other run can take it in between.
    static_cast<void>(removeFile(lockFile));  // a lock file left behind does no harm
    lockFile.clear();
  }
  heldLock = Descriptor();
}

FileError removeLeftoversOfKilledSaves() {
  FileError failure = removeLeftoverTemporaries(kSaveFileName);
  if (!failure.failed()) {
    failure = removeLeftoverTemporaries(journalName());
  }
  return failure.failed() ? failure : removeLeftoverTemporaries(kBackupFile);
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
  if (mustNotUse(loaded)) {
    reportFailure("read", loaded.readFailure);
    return loaded;
  }
  for (const LoadWarning& warning : loaded.warnings) {
    warn(warning);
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
      failure = checkCreatable(kBackupFile);
    }
    keptAsBackup(failure);
  }
  if (!failure.failed()) {
    failure = checkReplaceable(kSaveFileName);
  }
  if (failure.failed()) {
    warnBoundToFail(failure);
  } else {
    warnOfOtherNames();
  }
  return failure;
}

FileError saveHomes(HomeList homes, bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = keepBackup();
    keptAsBackup(failure);
  }
  if (!failure.failed()) {
    failure = replaceFile(kSaveFileName, saveFileOf(homes));
  }
  if (failure.failed()) {
    std::cerr << "habitats: cannot save " << kSaveFileName << ": " << failure.reason;
    if (journalKeepsHomes()) {
      std::cerr << "; the homes added in this run are kept in " << journalName().string()
                << " for the next start";
    }
    std::cerr << std::endl;
  }
  return failure;
}
