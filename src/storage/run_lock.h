#ifndef HABITATS_STORAGE_RUN_LOCK_H_
#define HABITATS_STORAGE_RUN_LOCK_H_

#include <filesystem>

#include "storage/file_error.h"
#include "storage/file_system.h"

// The lock that makes a run the only one on a register, whatever each run's
// permissions on its folder: the folder of the file is locked, where it can
// be opened; and where some user may write the folder but not read it, so
// that a run of theirs could lock no folder, a lock file in it too, which
// all may open for reading. Held until released or the process ends,
// however it ends.
struct RunLock {
  File folder;
  File file;
  std::filesystem::path lockFile;  // empty unless the lock file is held
};

// Takes the lock for the register kept in `file` (after its links). kInUse
// when another run holds it; any other failure leaves the run unlocked.
FileError takeRunLock(FileSystem& files, const std::filesystem::path& file, RunLock& lock);

// Gives the lock up, and removes the lock file if there is one.
void releaseRunLock(FileSystem& files, RunLock& lock);

#endif  // HABITATS_STORAGE_RUN_LOCK_H_
