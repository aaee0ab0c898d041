// The file system over the disk in memory: every call recorded, one call
// failed at will, a power cut from any call on, and a folder's permissions
// as POSIX has them.

#include "storage/crash_file_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class CrashFileSystemTest : public testing::Test {
 protected:
  // A new file `name` holding `bytes`, written through the file system.
  FileError make(const std::string& name, const std::string& bytes) {
    File file;
    FileError failure = files.createExclusively(name, file);
    return failure.failed() ? failure : file->write(bytes);
  }

  std::string bytesOf(const std::string& name) const {
    std::optional<InodeNumber> number = files.disk().find(name);
    return number ? files.disk().inode(*number).bytes : "gone";
  }

  CrashFileSystem files{MemoryDisk(kRunUser, 0755)};
};

TEST_F(CrashFileSystemTest, EveryCallIsRecordedWithItsName) {
  ASSERT_FALSE(make("save.dat", "1\n").failed());
  ASSERT_FALSE(files.renameFile("save.dat", "other").failed());
  EXPECT_EQ(files.calls(), (std::vector<std::string>{"create save.dat", "write save.dat (2 bytes)",
                                                     "rename save.dat to other"}));
}

TEST_F(CrashFileSystemTest, FailedCallChangesNothingAndTheNextOneWorks) {
  files.failCall(1, noSpaceLeft());
  EXPECT_EQ(make("save.dat", "1\n").kind, FileError::kNoSpace);
  EXPECT_EQ(bytesOf("save.dat"), "");
  EXPECT_FALSE(make("other", "2\n").failed());
  EXPECT_EQ(bytesOf("other"), "2\n");
}

TEST_F(CrashFileSystemTest, FromThePowerCutOnNothingChanges) {
  ASSERT_FALSE(make("save.dat", "1\n").failed());
  files.cutPowerAt(2);
  EXPECT_TRUE(files.removeFile("save.dat").failed());
  EXPECT_TRUE(make("other", "2\n").failed());
  EXPECT_FALSE(files.statusOf("save.dat"));
  EXPECT_EQ(files.disk().names(), std::vector<std::string>{"save.dat"});
}

TEST_F(CrashFileSystemTest, FullDiskWritesWhatFits) {
  files.limitSpace(3);
  EXPECT_EQ(make("save.dat", "12345").kind, FileError::kNoSpace);
  EXPECT_EQ(bytesOf("save.dat"), "123");
}

// What the run user may do with a save.dat of `owner`'s, in a sticky folder
// of root's that all may write.
std::string stickyFolderAllows(int owner) {
  MemoryDisk shared(kRoot, 01777);
  shared.link("save.dat", shared.makeInode(owner, owner, 0666));
  CrashFileSystem sticky(shared);
  File made;
  File written;
  if (sticky.createExclusively("new", made).failed() ||
      sticky.openForWriting("save.dat", written).failed()) {
    return "cannot write";
  }
  std::string allowed = "write";
  allowed += sticky.renameFile("new", "save.dat").failed() ? "" : ", rename over";
  allowed += sticky.removeFile("save.dat").failed() ? "" : ", remove";
  return allowed;
}

// Another user's file in a sticky folder of a third, or the folder owner's:
// it may be written, but neither removed nor renamed over, as the kernel's
// sticky rule has it; the user's own may be both.
TEST_F(CrashFileSystemTest, StickyFolderKeepsAnotherUsersFileInItsPlace) {
  EXPECT_EQ(stickyFolderAllows(kOtherUser), "write");
  EXPECT_EQ(stickyFolderAllows(kRoot), "write");
  EXPECT_EQ(stickyFolderAllows(kRunUser), "write, rename over, remove");
}

// A new file may be given the run user's group alone, no other; and only
// its owner may give it one.
TEST_F(CrashFileSystemTest, GroupAloneIsTheRunUsersOwn) {
  MemoryDisk team(kOtherUser, 0777);
  team.link("theirs", team.makeInode(kOtherUser, kOtherUser, 0666));
  CrashFileSystem files(team);
  File made;
  ASSERT_FALSE(files.createExclusively("new", made).failed());
  EXPECT_EQ(made->setOwner({kOtherUser, kRunUser}).kind, FileError::kPermission);
  EXPECT_FALSE(made->setGroup({kOtherUser, kRunUser}).failed());
  EXPECT_EQ(made->setGroup({kOtherUser, kOtherUser}).kind, FileError::kPermission);
  File theirs;
  ASSERT_FALSE(files.openForWriting("theirs", theirs).failed());
  EXPECT_EQ(theirs->setGroup({kRunUser, kRunUser}).kind, FileError::kPermission);
}

TEST_F(CrashFileSystemTest, FolderThatMayNotBeReadCannotBeSyncedOrLocked) {
  MemoryDisk writeOnly(kRunUser, 0333);
  CrashFileSystem folder(writeOnly);
  File lock;
  EXPECT_EQ(folder.syncFolder(".").kind, FileError::kUnreadable);
  EXPECT_TRUE(folder.lockFolder(".", lock).failed());
}

TEST_F(CrashFileSystemTest, SecondLockOfOneFileIsRefusedUntilTheFirstIsGivenUp) {
  File first;
  File second;
  ASSERT_FALSE(files.lockFolder(".", first).failed());
  EXPECT_EQ(files.lockFolder(".", second).kind, FileError::kInUse);
  first.reset();
  EXPECT_FALSE(files.lockFolder(".", second).failed());
}

}  // namespace
