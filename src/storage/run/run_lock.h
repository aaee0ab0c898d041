#ifndef HABITATS_STORAGE_RUN_RUN_LOCK_H_
#define HABITATS_STORAGE_RUN_RUN_LOCK_H_

#include <filesystem>
#include <string>

#include "storage/files/file_error.h"
#include "storage/files/file_system.h"

// The lock that makes a run the only one on a register, whatever each run's
// permissions on its folder, its mode bits and its ACLs. It is a lock file
// beside the register, which all may open for reading, and the lock of the
// file's folder too, where this run can open it. It is held until released
// or until the process ends, however it ends.
struct RunLock {
  File folder;
  File file;
  std::filesystem::path lockFile;  // empty unless the lock file is held
};

// Takes the lock for the register kept in `file` (after its links). kInUse,
// naming the holder where it can be told, when another process holds it;
// any other failure when it cannot be taken. Either way the run must end.
FileError takeRunLock(FileSystem& files, const std::filesystem::path& file, RunLock& lock);

// Takes the lock of the open register `file` itself, named `name`, which
// every name of the file shares, so that a run through another name (a hard
// link in another folder) is kept out too; held while `file` stays open.
// kInUse, naming the holder as takeRunLock does, when another process holds it.
FileError lockRegisterFile(FileSystem& files, OpenFile& file, const std::string& name);

// Gives the lock up, and removes the lock file if there is one.
void releaseRunLock(FileSystem& files, RunLock& lock);

#endif  // HABITATS_STORAGE_RUN_RUN_LOCK_H_
