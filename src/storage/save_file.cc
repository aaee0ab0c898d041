#include "storage/save_file.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "storage/checksum.h"
#include "storage/file_replace.h"
#include "storage/record_pieces.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

const int64_t kNanosecondsPerSecond = 1'000'000'000;

void keptAsBackup(FileError& failure) {
  if (failure.failed()) {
    failure.reason =
        joined({"keeping its old content as ", kBackupFileName, " failed: ", failure.reason});
  }
}

// Why the backup cannot be kept whatever the folder allows: save.dat.bak is
// save.dat's own file, or is neither a file nor a link that can be moved
// aside.
FileError checkBackupName(FileSystem& files) {
  std::optional<FileStatus> backup = files.linkStatusOf(kBackupFileName);
  if (!backup) {
    return {};
  }
  if (files.linkChainReaches(kSaveFileName, backup->identity)) {
    return {FileError::kFailed, joined({kBackupFileName, " is ", kSaveFileName, "'s own file"})};
  }
  if (backup->kind != FileKind::kRegular && backup->kind != FileKind::kLink) {
    return notRegularFile();
  }
  return {};
}

// Whether save.dat.bak already holds exactly the bytes of save.dat.
bool backupHoldsTheSameBytes(FileSystem& files) {
  std::optional<FileStatus> backup = files.linkStatusOf(kBackupFileName);
  std::optional<FileStatus> saved = files.statusOf(kSaveFileName);
  return backup && saved && backup->kind == FileKind::kRegular && backup->size == saved->size &&
         files.holdSameBytes(kBackupFileName, kSaveFileName);
}

// The highest N of the save.dat.bak.N in the folder, 0 for none.
unsigned long highestBackupNumber(FileSystem& files) {
  std::vector<std::string> names;
  static_cast<void>(files.namesIn(".", names));  // an unreadable folder has no number to avoid
  unsigned long highest = 0;
  for (const std::string& name : names) {
    highest = std::max(highest, numberOfBackup(name).value_or(0));
  }
  return highest;
}

// Moves save.dat.bak aside to the next free save.dat.bak.N.
FileError moveOldBackupAside(FileSystem& files) {
  FileError failure;
  for (unsigned long number = highestBackupNumber(files) + 1;; ++number) {
    failure = files.renameWithoutReplacing(kBackupFileName, numberedBackupName(number));
    if (failure.kind != FileError::kExists) {
      return failure;
    }
  }
}

// Keeps the bytes of save.dat as a new save.dat.bak; an older backup with
// other bytes is first moved aside, so that no backup is ever lost.
FileError keepBackup(FileSystem& files) {
  FileError failure = checkBackupName(files);
  if (failure.failed() || backupHoldsTheSameBytes(files)) {
    return failure;
  }
  if (files.linkStatusOf(kBackupFileName)) {
    failure = moveOldBackupAside(files);
  }
  return failure.failed() ? failure : copyToNewFile(files, kSaveFileName, kBackupFileName);
}

// The whole seconds of `nanoseconds`, rounded down, and the nanoseconds past them.
void splitTime(int64_t nanoseconds, SavedFile& saved) {
  saved.seconds = nanoseconds / kNanosecondsPerSecond;
  saved.nanoseconds = nanoseconds % kNanosecondsPerSecond;
  if (saved.nanoseconds < 0) {
    saved.seconds -= 1;
    saved.nanoseconds += kNanosecondsPerSecond;
  }
}

// Reads `file` and parses it into `homes`, hashing every byte on the way;
// the bytes that the parse leaves unread, after damage, are hashed too, so
// that the id is the whole file's.
LoadOutcome parseHashed(OpenFile& file, HomeList& homes) {
  ContentHash hash;
  auto readFile = [&file, &hash](std::string& bytes, size_t size) {
    size_t before = bytes.size();
    FileError failure = file.read(bytes, size);
    hash.update(std::string_view(bytes).substr(before));
    return failure;
  };
  LoadOutcome loaded = parseSaveFile(recordPiecesOf(readFile, kReadSize), homes);
  if (!loaded.readFailure.failed()) {
    loaded.readFailure = readChunks(file, std::numeric_limits<size_t>::max(),
                                    [&hash](std::string_view chunk) { hash.update(chunk); });
  }
  loaded.content = hash.id();
  return loaded;
}

}  // namespace

SavedFile currentSaveFile(FileSystem& files) {
  SavedFile current;
  if (std::optional<FileStatus> status = files.statusOf(kSaveFileName)) {
    current.device = status->identity.device;
    current.inode = status->identity.inode;
    current.size = status->size;
    splitTime(status->modifiedNanoseconds, current);
  }
  return current;
}

std::optional<uint32_t> crcOfSaveFile(FileSystem& files) {
  File file;
  uint32_t crc = kEmptyCrc32;
  FileError failure = files.openForReading(kSaveFileName, file);
  if (!failure.failed()) {
    failure = readChunks(*file, std::numeric_limits<size_t>::max(),
                         [&crc](std::string_view chunk) { crc = crc32Update(crc, chunk); });
  }
  return failure.failed() ? std::nullopt : std::optional<uint32_t>(crc);
}

FileError removeLeftoversOfKilledSaves(FileSystem& files) {
  FileError failure = removeLeftoverTemporaries(files, kSaveFileName);
  return failure.failed() ? failure : removeLeftoverTemporaries(files, kBackupFileName);
}

LoadOutcome loadHomes(FileSystem& files, HomeList& homes) {
  fs::path target;
  LoadOutcome loaded;
  loaded.readFailure = files.followLinks(kSaveFileName, target);
  File file;
  if (!loaded.readFailure.failed()) {
    loaded.readFailure = files.openForReading(target, file);
  }
  if (!loaded.readFailure.failed()) {
    loaded = parseHashed(*file, homes);
  }
  return loaded;
}

bool mustNotUse(const LoadOutcome& loaded) {
  return loaded.readFailure.failed() && loaded.readFailure.kind != FileError::kMissing;
}

bool mustKeepOldFile(const LoadOutcome& loaded) { return loaded.damage != LoadOutcome::kNone; }

FileError checkSaveHomes(FileSystem& files, bool keepOldFile, bool* inPlace) {
  FileError failure;
  if (keepOldFile) {
    failure = checkBackupName(files);
    if (!failure.failed()) {
      failure = checkCreatable(files, kBackupFileName);
    }
    keptAsBackup(failure);
  }
  return failure.failed() ? failure : checkReplaceable(files, kSaveFileName, inPlace);
}

uint64_t otherNamesOfSaveFile(FileSystem& files) {
  std::optional<FileStatus> saved = files.statusOf(kSaveFileName);
  return saved && saved->kind == FileKind::kRegular ? saved->links - 1 : 0;
}

FileError saveHomes(FileSystem& files, HomeList homes, bool keepOldFile,
                    const BeforeSaving& beforeSaving) {
  FileError failure;
  if (keepOldFile) {
    failure = keepBackup(files);
    keptAsBackup(failure);
  }
  if (failure.failed()) {
    return failure;
  }
  ContentSource content = saveFileOf(homes);
  ContentHash written;
  auto hashed = [&content, &written](std::string& chunk) {
    FileError failure = content(chunk);
    written.update(chunk);
    return failure;
  };
  BeforeReplacing beforeReplacing;
  if (beforeSaving) {
    beforeReplacing = [&beforeSaving, &written](const Replacement& replacement) {
      return beforeSaving({written.id(), replacement.inPlaceContent});
    };
  }
  return replaceFile(files, kSaveFileName, hashed, {}, beforeReplacing);
}
