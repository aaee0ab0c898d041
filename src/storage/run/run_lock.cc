#include "storage/run/run_lock.h"

#include <optional>
#include <string>
#include <utility>

#include "storage/run/file_names.h"
#include "storage/run/link_chain.h"

namespace fs = std::filesystem;

namespace {

// Makes the lock file, empty and readable by all, so that any user who may
// write the folder can open it to lock it, whatever the folder lets them
// read; nothing at its name is replaced or followed, and another run's
// making it first is fine. It holds nothing, so nothing of it is synced:
// a crash that takes it away takes the lock with it.
FileError makeLockFile(FileSystem& files, const fs::path& path) {
  File made;
  FileError failure = files.createExclusively(path, made);
  if (failure.kind == FileError::kExists) {
    return {};
  }
  if (!failure.failed()) {
    failure = made->setPermissions(fs::perms::owner_read | fs::perms::group_read |
                                   fs::perms::others_read);
    if (failure.failed()) {
      static_cast<void>(files.removeFile(path));  // it is this run's, and of no use to another
    }
  }
  return failure;
}

// Takes the lock of the file `path`, made if missing; `made` tells whether
// a failure was that of making it. The run that held it may have removed
// the name meanwhile: a lock on a file without that name keeps nobody out,
// so the name must still be the file locked.
FileError lockThroughFile(FileSystem& files, const fs::path& path, File& lock, bool& made) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    made = !files.linkStatusOf(path);
    FileError failure = made ? makeLockFile(files, path) : FileError();
    if (failure.failed()) {
      return failure;
    }
    made = false;
    File opened;
    failure = files.lockFile(path, opened);
    if (failure.failed()) {
      return failure;
    }
    std::optional<FileStatus> held = opened->status();
    std::optional<FileStatus> named = files.linkStatusOf(path);
    if (held && named && held->identity == named->identity) {
      lock = std::move(opened);
      return {};
    }
  }
  return keptChanging();
}

// The lock on `lockedFile`, the file `locked`, that another process holds,
// with who holds it, where that can be told; an empty `lockedFile` is the
// folder's lock.
FileError heldBy(FileSystem& files, const std::optional<FileStatus>& locked,
                 const std::string& lockedFile) {
  LockHolder holder;
  holder.unknownBecause = FileError::kLockedFileGone;
  if (locked) {
    holder = files.lockHolder(locked->identity);
  }
  FileError held = foundThat(FileError::kInUse, FileError::kHeldByUnknown, lockedFile);
  held.holderId = holder.processId;
  held.holderCommand = holder.command;
  held.holderUnknown = holder.unknownBecause;
  switch (holder.kind) {
    case LockHolder::kThisProgram:
      held.finding = FileError::kHeldByThisProgram;
      break;
    case LockHolder::kOtherProcess:
      held.finding = FileError::kHeldByProcess;
      break;
    case LockHolder::kNobody:
      held.holderUnknown = FileError::kNoHolderShown;
      break;
    case LockHolder::kUnknown:
      break;
  }
  return held;
}

// A run that cannot open the folder to lock it takes the lock file alone,
// so it must see that no run holds the folder's lock without the file's: one
// in a folder that it may read but not write, where the lock file is
// missing. Where the holder cannot be told, none is assumed.
FileError checkFolderIsFree(FileSystem& files, const fs::path& folder) {
  std::optional<FileStatus> status = files.statusOf(folder);
  if (!status) {
    return {};
  }
  LockHolder holder = files.lockHolder(status->identity);
  if (holder.kind == LockHolder::kThisProgram || holder.kind == LockHolder::kOtherProcess) {
    return heldBy(files, status, "");
  }
  return {};
}

// `refused`, a failure to take the lock file `lockFile` other than another
// holder's, said with the name that refused: the file, or its folder where
// it would not make the file (`made`).
FileError namingLockFile(FileError refused, const fs::path& lockFile, bool made) {
  std::string name = lockFile.filename().string();
  if (refused.found != name && refused.reason.find(name) == std::string::npos) {
    refused.lockFile = name;
    refused.lockFileNotMade = made;
  }
  return refused;
}

}  // namespace

FileError takeRunLock(FileSystem& files, const fs::path& file, RunLock& lock) {
  fs::path target = resolveLinks(files, file);
  fs::path folder = folderOf(target);
  fs::path lockFile = lockFileNameFor(target);
  FileError folderLocked = files.lockFolder(folder, lock.folder);
  if (folderLocked.kind == FileError::kInUse) {
    return heldBy(files, files.statusOf(folder), "");
  }
  bool made = false;
  FileError fileLocked = lockThroughFile(files, lockFile, lock.file, made);
  if (fileLocked.failed()) {
    // A lock file that cannot be made, as in a folder that refuses this user
    // a new file: the folder's lock is enough, as every run that cannot take
    // it checks that no one holds it.
    if (made && lock.folder) {
      return {};
    }
    lock = RunLock();
    return fileLocked.kind == FileError::kInUse
               ? heldBy(files, files.linkStatusOf(lockFile), lockFile.filename().string())
               : namingLockFile(fileLocked, lockFile, made);
  }
  lock.lockFile = lockFile;
  if (!lock.folder) {
    if (FileError held = checkFolderIsFree(files, folder); held.failed()) {
      releaseRunLock(files, lock);
      return held;
    }
  }
  return {};
}

FileError lockRegisterFile(FileSystem& files, OpenFile& file, const std::string& name) {
  FileError failure = file.lock();
  return failure.kind == FileError::kInUse ? heldBy(files, file.status(), name) : failure;
}

void releaseRunLock(FileSystem& files, RunLock& lock) {
  if (!lock.lockFile.empty()) {
    // Removed while still held, so that no other run can take it in between.
    static_cast<void>(files.removeFile(lock.lockFile));  // a lock file left behind does no harm
    lock.lockFile.clear();
  }
  lock = RunLock();
}
