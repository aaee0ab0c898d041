// The lock of a run: the lock file in every folder, and the folder's lock
// where the folder can be opened; a lock that another process holds, or
// that cannot be taken, ends the run, naming the holder where it can.

#include "storage/run/run_lock.h"
#include "finding_of.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/crash_file_system.h"
#include "storage/run/run_storage.h"

namespace {

// Whether `report` ends the run with status 1 for the one event of a lock
// not taken, of `kind` and `reason`.
testing::AssertionResult endsUnlocked(const StorageReport& report, FileError::Kind kind,
                                      const std::string& reason) {
  if (report.events.size() != 1 || report.events[0].kind != StorageEvent::kLockFailed) {
    return testing::AssertionFailure() << report.events.size() << " events, not a lock failed";
  }
  const FileError& error = report.events[0].error;
  if (error.kind != kind || findingOf(error) != reason || report.endStatus != 1) {
    return testing::AssertionFailure() << "kind " << error.kind << ", finding '" << findingOf(error)
                                       << "', end status " << report.endStatus.value_or(-1);
  }
  return testing::AssertionSuccess();
}

// A folder of the run's user, of mode `mode`, that holds save.dat.
MemoryDisk folderWithSaveFile(unsigned mode, int owner = kRunUser) {
  MemoryDisk disk(owner, mode);
  disk.link("save.dat", disk.makeInode(kRunUser, kRunUser, 0644));
  return disk;
}

// What the run says when it takes its lock on `files`, and whether it ends.
StorageReport lockOn(CrashFileSystem& files) {
  RunStorage storage(files);
  return storage.lock();
}

// The locks that a run takes by what the folder lets it do, and a second
// run refused by each: a run that may write the folder but not read it can
// lock only the file, so holding the folder is not enough to keep it out;
// in a folder that refuses this user a new file, the folder's lock alone,
// since a run that cannot lock the folder sees who holds it.
TEST(RunLockTest, EveryRunTakesTheLockFileAndTheFolderWhereItCan) {
  struct Case {
    unsigned mode;
    bool folderHeld;
    bool fileHeld;
  };
  const Case kCases[] = {{0755, true, true}, {0333, false, true}, {0555, true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "folder of mode " << std::oct << c.mode);
    CrashFileSystem files(folderWithSaveFile(c.mode));
    RunLock lock;
    ASSERT_FALSE(takeRunLock(files, "save.dat", lock).failed());
    EXPECT_EQ(static_cast<bool>(lock.folder), c.folderHeld);
    EXPECT_EQ(static_cast<bool>(lock.file), c.fileHeld);
    RunLock second;
    EXPECT_EQ(takeRunLock(files, "save.dat", second).kind, FileError::kInUse);
  }
}

TEST(RunLockTest, LockFileIsReadableByAllAndRemovedWithTheLock) {
  CrashFileSystem files(folderWithSaveFile(0755));
  RunLock lock;
  ASSERT_FALSE(takeRunLock(files, "save.dat", lock).failed());
  std::optional<InodeNumber> lockFile = files.disk().find(".save.dat.lock");
  ASSERT_TRUE(lockFile);
  EXPECT_EQ(files.disk().inode(*lockFile).mode, 0444U);
  releaseRunLock(files, lock);
  EXPECT_EQ(files.disk().names(), std::vector<std::string>{"save.dat"});
}

// In a sticky folder of another user's, a lock file of a third, which
// this user may neither replace nor remove, serves all the same.
TEST(RunLockTest, AnotherUsersLockFileInAStickyFolderServes) {
  MemoryDisk disk = folderWithSaveFile(01777, kRoot);
  disk.link(".save.dat.lock", disk.makeInode(kOtherUser, kOtherUser, 0444));
  CrashFileSystem files(disk);
  RunLock lock;
  ASSERT_FALSE(takeRunLock(files, "save.dat", lock).failed());
  EXPECT_TRUE(lock.file);
  releaseRunLock(files, lock);
  EXPECT_TRUE(files.disk().find(".save.dat.lock"));
}

TEST(RunLockTest, LockThatCannotBeTakenEndsTheRun) {
  CrashFileSystem files(folderWithSaveFile(0111));
  StorageReport report = lockOn(files);
  EXPECT_TRUE(
      endsUnlocked(report, FileError::kPermission, "not made .save.dat.lock: Permission denied"));
}

TEST(RunLockTest, UnreadableLockFileEndsTheRun) {
  MemoryDisk disk = folderWithSaveFile(01777, kRoot);
  disk.link(".save.dat.lock", disk.makeInode(kOtherUser, kOtherUser, 0));
  CrashFileSystem files(disk);
  StorageReport report = lockOn(files);
  EXPECT_TRUE(
      endsUnlocked(report, FileError::kPermission, "refused .save.dat.lock: Permission denied"));
}

// Whoever holds the lock file, the run ends with status 1, and says who.
TEST(RunLockTest, HolderOfTheLockFileIsNamedWhereItCanBe) {
  struct Case {
    LockHolder holder;
    const char* said;
  };
  const Case kCases[] = {
      {{LockHolder::kThisProgram, 31, "habitats"}, "this program 31"},
      {{LockHolder::kOtherProcess, 77, "flock"}, "process 77 flock on .save.dat.lock"},
      {{LockHolder::kOtherProcess, 77, ""}, "process 77  on .save.dat.lock"},
      {{LockHolder::kUnknown, 0, "", FileError::kLocksUnreadable},
       "unknown on .save.dat.lock: locks unreadable"},
      {{LockHolder::kNobody, 0, ""}, "unknown on .save.dat.lock: none shown"},
  };
  for (const Case& c : kCases) {
    MemoryDisk disk = folderWithSaveFile(0755);
    disk.link(".save.dat.lock", disk.makeInode(kOtherUser, kOtherUser, 0444));
    CrashFileSystem files(disk);
    files.holdLock(".save.dat.lock", c.holder);
    StorageReport report = lockOn(files);
    EXPECT_TRUE(endsUnlocked(report, FileError::kInUse, c.said));
  }
}

TEST(RunLockTest, HolderOfTheFolderIsNamed) {
  CrashFileSystem files(folderWithSaveFile(0755));
  files.holdLock(".", {LockHolder::kOtherProcess, 77, "flock"});
  StorageReport report = lockOn(files);
  EXPECT_TRUE(endsUnlocked(report, FileError::kInUse, "process 77 flock on "));
}

// A run that can lock only the file still sees a process that holds the
// folder, such as a run where the lock file could not be made; it leaves
// no lock file behind.
TEST(RunLockTest, RunThatCannotOpenTheFolderIsRefusedWhileTheFolderIsHeld) {
  CrashFileSystem files(folderWithSaveFile(0333));
  files.holdLock(".", {LockHolder::kThisProgram, 31, "habitats"});
  StorageReport report = lockOn(files);
  EXPECT_TRUE(endsUnlocked(report, FileError::kInUse, "this program 31"));
  EXPECT_EQ(files.disk().names(), std::vector<std::string>{"save.dat"});
}

}  // namespace
