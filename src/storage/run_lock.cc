#include "storage/run_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "storage/file_replace.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

// ".NAME.lock" beside the file NAME.
fs::path lockFileFor(const fs::path& target) {
  return folderOf(target) / joined({".", target.filename().string(), ".lock"});
}

// Whether a user may write `folder` but not read it: a run of theirs can
// lock no folder, only a file in it.
bool someoneWritesWithoutReading(const fs::path& folder) {
  std::optional<struct stat> status = statusOf(folder);
  if (!status) {
    return false;
  }
  mode_t mode = status->st_mode;
  return ((mode & S_IWUSR) != 0 && (mode & S_IRUSR) == 0) ||
         ((mode & S_IWGRP) != 0 && (mode & S_IRGRP) == 0) ||
         ((mode & S_IWOTH) != 0 && (mode & S_IROTH) == 0);
}

// Makes the lock file, empty and readable by all, without replacing or
// following anything at its name; another run's making it first is fine.
FileError makeLockFile(const fs::path& path) {
  struct stat readable = {};
  readable.st_mode = S_IRUSR | S_IRGRP | S_IROTH;
  readable.st_uid = userId();
  readable.st_gid = static_cast<gid_t>(-1);
  FileError made = writeNewFile(
      path, [](std::string&) { return FileError(); }, readable);
  return made.systemError == EEXIST ? FileError() : made;
}

// Takes the lock of the file `path`, made if missing. The run that held it
// may have removed the name meanwhile: a lock on a file without that name
// keeps nobody out, so the name must still be the file locked.
FileError lockThroughFile(const fs::path& path, Descriptor& lock) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    FileError failure = linkStatusOf(path) ? FileError() : makeLockFile(path);
    Descriptor opened;
    if (!failure.failed()) {
      failure = lockFile(path, opened);
    }
    if (failure.failed()) {
      return failure;
    }
    std::optional<struct stat> held = statusOfOpen(opened);
    std::optional<struct stat> named = linkStatusOf(path);
    if (held && named && isSameFile(*held, *named)) {
      lock = std::move(opened);
      return {};
    }
  }
  return systemFailure(EAGAIN);
}

}  // namespace

FileError takeRunLock(const fs::path& file, RunLock& lock) {
  fs::path target = resolveLinks(file);
  FileError folderLocked = lockFolder(folderOf(target), lock.folder);
  if (folderLocked.kind == FileError::kInUse) {
    return folderLocked;
  }
  // A folder that may be written but not read cannot be opened to lock.
  if (!folderLocked.failed() && !someoneWritesWithoutReading(folderOf(target))) {
    return {};
  }
  // Every run that cannot lock the folder locks the file, so holding the
  // file is enough; holding the folder alone is not.
  FileError fileLocked = lockThroughFile(lockFileFor(target), lock.file);
  if (!fileLocked.failed()) {
    lock.lockFile = lockFileFor(target);
    return {};
  }
  lock.folder = Descriptor();
  return fileLocked;
}

void releaseRunLock(RunLock& lock) {
  if (!lock.lockFile.empty()) {
    // Removed while still held, so that no other run can take it in between.
    static_cast<void>(removeFile(lock.lockFile));  // a lock file left behind does no harm
    lock.lockFile.clear();
  }
  lock = RunLock();
}
