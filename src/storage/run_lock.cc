#include "storage/run_lock.h"

#include <cerrno>

#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

// ".NAME.lock" beside the file NAME.
fs::path lockFileFor(const fs::path& target) {
  return folderOf(target) / joined({".", target.filename().string(), ".lock"});
}

}  // namespace

FileError takeRunLock(const fs::path& file, RunLock& lock) {
  fs::path target = resolveLinks(file);
  FileError locked = lockFolder(folderOf(target), lock.held);
  if (locked.systemError == EACCES) {
    // A folder that may be written but not read cannot be opened to lock.
    locked = lockThroughFile(lockFileFor(target), lock.held);
    if (!locked.failed()) {
      lock.lockFile = lockFileFor(target);
    }
  }
  return locked;
}

void releaseRunLock(RunLock& lock) {
  if (!lock.lockFile.empty()) {
    // Removed while still held, so that no other run can take it in between.
    static_cast<void>(removeFile(lock.lockFile));  // a lock file left behind does no harm
    lock.lockFile.clear();
  }
  lock.held = Descriptor();
}
