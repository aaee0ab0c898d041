#include "storage/run/save_file.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/formats/checksum.h"
#include "storage/formats/record_pieces.h"
#include "storage/formats/text_lines.h"
#include "storage/run/access_policy.h"
#include "storage/run/file_replace.h"
#include "storage/run/link_chain.h"
#include "storage/run/temporary_files.h"

namespace fs = std::filesystem;

namespace {

const int64_t kNanosecondsPerSecond = 1'000'000'000;

void keptAsBackup(FileError& failure) { failure.keepingBackup = failure.failed(); }

// Why the backup cannot be kept whatever the folder allows: save.dat.bak is
// save.dat's own file, or is neither a file nor a link that can be moved
// aside.
FileError checkBackupName(FileSystem& files) {
  std::optional<FileStatus> backup = files.linkStatusOf(kBackupFileName);
  if (!backup) {
    return {};
  }
  if (linkChainReaches(files, kSaveFileName, backup->identity)) {
    return {FileError::kFailed, joined({kBackupFileName, " is ", kSaveFileName, "'s own file"})};
  }
  if (backup->kind != FileKind::kRegular && backup->kind != FileKind::kLink) {
    return notRegularFile();
  }
  return {};
}

// Whether save.dat.bak, a regular file not reached through a link, already
// holds exactly the bytes of the held file.
bool backupHoldsTheSameBytes(FileSystem& files, OpenFile& saved) {
  File backup;
  FileStatus status;
  return !files.openWithoutFollowing(kBackupFileName, backup, status).failed() &&
         holdSameBytes(*backup, saved);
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

// Calls `take` with the next free save.dat.bak.N, N one more than the
// highest there, and with the next while the name is taken (kExists).
FileError atNextFreeBackupNumber(FileSystem& files,
                                 const std::function<FileError(const std::string&)>& take) {
  FileError failure;
  for (unsigned long number = highestBackupNumber(files) + 1;; ++number) {
    failure = take(numberedBackupName(number));
    if (failure.kind != FileError::kExists) {
      return failure;
    }
  }
}

// Moves save.dat.bak aside to the next free save.dat.bak.N.
FileError moveOldBackupAside(FileSystem& files) {
  return atNextFreeBackupNumber(files, [&files](const std::string& name) {
    return during(files.renameWithoutReplacing(kBackupFileName, name), FileError::kRename,
                  kBackupFileName, name);
  });
}

// Whether save.dat.bak, whose status is `backup`, may stand for the user's
// backup of the held file: by the trust rule, not another user's copy.
bool isUsersOwnBackup(FileSystem& files, const HeldSaveFile& held, const FileStatus& backup) {
  std::optional<OwnerId> saveOwner;
  if (held.status) {
    saveOwner = held.status->ownerId;
  }
  return mayTakeAsOwnData(backup, files.thisUser(), saveOwner);
}

// Keeps the bytes of the held file, `now` its status, as save.dat.bak.N at
// the next free N, where save.dat.bak is another user's file, left alone.
FileError keepNumberedBackup(FileSystem& files, const HeldSaveFile& held, const FileStatus& now) {
  return atNextFreeBackupNumber(files, [&files, &held, &now](const std::string& name) {
    return copyToNewFile(files, *held.file, now, name);
  });
}

// Keeps the bytes of the held file as a new save.dat.bak, read from what is
// held, whatever save.dat names now; an older backup with other bytes is
// first moved aside, so that no backup is ever lost, and another user's,
// which may not stand for the user's, is left where it is, the new backup
// numbered. A file given up by an earlier save of the run has its bytes
// kept already.
FileError keepBackup(FileSystem& files, const HeldSaveFile& held) {
  FileError failure = checkBackupName(files);
  if (failure.failed() || !held.file) {
    return failure;
  }
  std::optional<FileStatus> backup = files.linkStatusOf(kBackupFileName);
  bool usersOwn = !backup || isUsersOwnBackup(files, held, *backup);
  if (usersOwn && backup) {
    if (backupHoldsTheSameBytes(files, *held.file)) {
      return {};
    }
    failure = moveOldBackupAside(files);
  }
  std::optional<FileStatus> now = held.file->status();
  if (!failure.failed() && !now) {
    failure = lostTrack();
  }
  if (failure.failed()) {
    return failure;
  }
  return usersOwn ? copyToNewFile(files, *held.file, *now, kBackupFileName)
                  : keepNumberedBackup(files, held, *now);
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

std::optional<FileIdentity> fileRead(const HeldSaveFile& held) {
  return held.status ? std::optional<FileIdentity>(held.status->identity) : std::nullopt;
}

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

FileError holdSaveFile(FileSystem& files, HeldSaveFile& held) {
  held = HeldSaveFile();
  FileError failure = followLinks(files, kSaveFileName, held.target);
  if (failure.failed()) {
    return failure;
  }
  // A folder that cannot be held, a missing one say, is found by its path,
  // as every name in it; the open or the save then says why it fails.
  static_cast<void>(files.pinFolder(folderOf(held.target), held.folder));
  FileStatus status;
  failure = files.openWithoutFollowing(held.target, held.file, status);
  if (!failure.failed()) {
    held.status = status;
  }
  return failure;
}

FileError checkUsable(FileSystem& files, const HeldSaveFile& held) {
  if (held.status &&
      !mayUseFile(*held.status, files.statusOf(folderOf(held.target)), files.thisUser())) {
    return foundThat(FileError::kPermission, FileError::kOthersFileInShared);
  }
  return {};
}

LoadOutcome loadHomes(OpenFile& file, HomeList& homes) { return parseHashed(file, homes); }

LoadOutcome loadHomes(FileSystem& files, HomeList& homes) {
  HeldSaveFile held;
  LoadOutcome loaded;
  loaded.readFailure = holdSaveFile(files, held);
  return loaded.readFailure.failed() ? loaded : loadHomes(*held.file, homes);
}

bool mustNotUse(const LoadOutcome& loaded) {
  return loaded.readFailure.failed() && loaded.readFailure.kind != FileError::kMissing;
}

bool mustKeepOldFile(const LoadOutcome& loaded) { return loaded.damage != LoadOutcome::kNone; }

FileError probeBackupByMakingAFile(FileSystem& files) {
  FileError failure = checkBackupName(files);
  if (!failure.failed()) {
    failure = makeAndRemoveFileBeside(files, kBackupFileName);
  }
  keptAsBackup(failure);
  return failure;
}

FileError probeSaveByMakingAFile(FileSystem& files, const HeldSaveFile& held, bool keepOldFile,
                                 bool* inPlace) {
  FileError failure = keepOldFile ? probeBackupByMakingAFile(files) : FileError();
  return failure.failed() ? failure
                          : probeReplaceByMakingAFile(files, held.target, fileRead(held), inPlace);
}

uint64_t otherNamesOfSaveFile(const HeldSaveFile& held) {
  return held.status ? held.status->links - 1 : 0;
}

FileError prepareSave(FileSystem& files, HeldSaveFile& held, HomeList homes, bool keepOldFile,
                      ReadySave& ready) {
  FileError failure;
  if (keepOldFile) {
    failure = keepBackup(files, held);
    keptAsBackup(failure);
  }
  if (failure.failed()) {
    return failure;
  }
  // The register is a text file: its lines end as the platform's do.
  ContentSource content = inTextLineEnds(saveFileOf(homes));
  ContentHash written;
  auto hashed = [&content, &written](std::string& chunk) {
    FileError failure = content(chunk);
    written.update(chunk);
    return failure;
  };
  failure = prepareReplace(files, held.target, hashed, fileRead(held), ready.replace);
  ready.content = written.id();
  return failure;
}

FileError commitSave(FileSystem& files, HeldSaveFile& held, ReadySave& ready) {
  if (!ready.replace.inPlaceContent()) {
    // The new file is about to take the held one's name, over which
    // Windows renames nothing while it is open: it has served its turn.
    held.file.reset();
  }
  FileError failure = commitReplace(files, ready.replace);
  if (!failure.failed() && ready.replace.renamed) {
    // The next save of the run replaces the file that this one made.
    held.status = ready.replace.made;
  }
  return failure;
}

FileError saveHomes(FileSystem& files, HeldSaveFile& held, HomeList homes, bool keepOldFile) {
  ReadySave ready;
  FileError failure = prepareSave(files, held, std::move(homes), keepOldFile, ready);
  if (!failure.failed()) {
    failure = commitSave(files, held, ready);
  }
  if (failure.failed()) {
    abandonReplace(files, ready.replace);
    return failure;
  }
  return syncReplacedName(files, ready.replace);
}

namespace {

// save.dat held for one call; a missing file is no failure, as a new one is
// then made.
FileError holdForACall(FileSystem& files, HeldSaveFile& held) {
  FileError failure = holdSaveFile(files, held);
  return failure.kind == FileError::kMissing ? FileError() : failure;
}

}  // namespace

FileError saveHomes(FileSystem& files, HomeList homes, bool keepOldFile) {
  HeldSaveFile held;
  FileError failure = holdForACall(files, held);
  return failure.failed() ? failure : saveHomes(files, held, std::move(homes), keepOldFile);
}

FileError probeSaveByMakingAFile(FileSystem& files, bool keepOldFile) {
  HeldSaveFile held;
  FileError failure = holdForACall(files, held);
  return failure.failed() ? failure : probeSaveByMakingAFile(files, held, keepOldFile);
}

uint64_t otherNamesOfSaveFile(FileSystem& files) {
  HeldSaveFile held;
  return holdForACall(files, held).failed() ? 0 : otherNamesOfSaveFile(held);
}
