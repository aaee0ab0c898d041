#ifndef HABITATS_STORAGE_FILES_PROC_LOCKS_H_
#define HABITATS_STORAGE_FILES_PROC_LOCKS_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/files/file_system.h"

// Who holds a lock, as Linux's /proc tells it.

// The process that holds the flock(2) lock of the file `inode` on the device
// `major`:`minor`, as a line of `locks`, the text of /proc/locks, gives it;
// nothing where no line does, or the holder is outside this process's view.
std::optional<long> flockHolderIn(std::string_view locks, unsigned major, unsigned minor,
                                  uint64_t inode);

// Who holds the flock(2) lock of the file `device`, `inode`: a run of this
// program where /proc/PID/exe, or where that cannot be read /proc/PID/comm,
// names the program that this process runs.
LockHolder flockHolderOf(uint64_t device, uint64_t inode);

#endif  // HABITATS_STORAGE_FILES_PROC_LOCKS_H_
