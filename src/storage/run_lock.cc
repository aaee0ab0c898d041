#include "storage/run_lock.h"

#include <optional>
#include <string>
#include <utility>

#include "storage/file_names.h"
#include "storage/file_replace.h"

namespace fs = std::filesystem;

namespace {

// Makes the lock file, empty and readable by all, without replacing or
// following anything at its name; another run's making it first is fine.
FileError makeLockFile(FileSystem& files, const fs::path& path) {
  FileStatus readable;
  readable.permissions = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  readable.ownerId = files.thisUser();
  FileError made = writeNewFile(
      files, path, [](std::string&) { return FileError(); }, readable);
  return made.kind == FileError::kExists ? FileError() : made;
}

// Takes the lock of the file `path`, made if missing. The run that held it
// may have removed the name meanwhile: a lock on a file without that name
// keeps nobody out, so the name must still be the file locked.
FileError lockThroughFile(FileSystem& files, const fs::path& path, File& lock) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    FileError failure = files.linkStatusOf(path) ? FileError() : makeLockFile(files, path);
    File opened;
    if (!failure.failed()) {
      failure = files.lockFile(path, opened);
    }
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

}  // namespace

FileError takeRunLock(FileSystem& files, const fs::path& file, RunLock& lock) {
  fs::path target = files.resolveLinks(file);
  FileError folderLocked = files.lockFolder(folderOf(target), lock.folder);
  if (folderLocked.kind == FileError::kInUse) {
    return folderLocked;
  }
  // A folder that may be written but not read cannot be opened to lock.
  if (!folderLocked.failed() && !files.someoneWritesWithoutReading(folderOf(target))) {
    return {};
  }
  // Every run that cannot lock the folder locks the file, so holding the
  // file is enough; holding the folder alone is not.
  FileError fileLocked = lockThroughFile(files, lockFileNameFor(target), lock.file);
  if (!fileLocked.failed()) {
    lock.lockFile = lockFileNameFor(target);
    return {};
  }
  lock.folder.reset();
  return fileLocked;
}

void releaseRunLock(FileSystem& files, RunLock& lock) {
  if (!lock.lockFile.empty()) {
    // Removed while still held, so that no other run can take it in between.
    static_cast<void>(files.removeFile(lock.lockFile));  // a lock file left behind does no harm
    lock.lockFile.clear();
  }
  lock = RunLock();
}
