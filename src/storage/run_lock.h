#ifndef HABITATS_STORAGE_RUN_LOCK_H_
#define HABITATS_STORAGE_RUN_LOCK_H_

#include <filesystem>

#include "storage/file_error.h"
#include "storage/system_file.h"

// The lock that makes a run the only one on a register: the folder of the
// file is locked, or, where the folder cannot be opened, a lock file in it.
// Held until it is released or the process ends, however it ends.
struct RunLock {
  Descriptor held;
  std::filesystem::path lockFile;  // empty unless a lock file was made
};

// Takes the lock for the register kept in `file` (after its links). kInUse
// when another run holds it; any other failure leaves the run unlocked.
FileError takeRunLock(const std::filesystem::path& file, RunLock& lock);

// Gives the lock up, and removes the lock file if there is one.
void releaseRunLock(RunLock& lock);

#endif  // HABITATS_STORAGE_RUN_LOCK_H_
