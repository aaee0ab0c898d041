// The disk in memory keeps what was synced through any power cut, and a
// power cut may drop or cut what was not.

#include "storage/memory_disk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// What each state of a power cut leaves at `name`: its bytes, or "gone".
std::set<std::string> contentsAfterCrashes(const MemoryDisk& disk, const std::string& name) {
  std::set<std::string> contents;
  for (const CrashState& state : disk.crashStates()) {
    MemoryDisk crashed = disk.afterCrash(state);
    std::optional<InodeNumber> number = crashed.find(name);
    contents.insert(number ? crashed.inode(*number).bytes : "gone");
  }
  return contents;
}

class MemoryDiskTest : public testing::Test {
 protected:
  InodeNumber fileWith(const std::string& name, const std::string& bytes) {
    InodeNumber number = disk.makeInode(1000, 1000, 0644);
    disk.write(number, 0, bytes);
    disk.link(name, number);
    return number;
  }

  MemoryDisk disk{1000, 0755};
};

TEST_F(MemoryDiskTest, SyncedFileAndFolderSurviveEveryCut) {
  InodeNumber file = fileWith("save.dat", "12345678");
  disk.syncFile(file);
  disk.syncFolder();
  EXPECT_EQ(disk.crashStates().size(), 1U);
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat"), std::set<std::string>{"12345678"});
}

// Cut at a few points, or kept at their length with zeros for their bytes,
// as where the length reaches the disk before the data.
TEST_F(MemoryDiskTest, UnsyncedWritesAreLostOrCutAtAFewPointsOrZeroed) {
  InodeNumber file = fileWith("save.dat", "1234");
  disk.syncFile(file);
  disk.syncFolder();
  disk.write(file, 4, "5678");
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat"),
            (std::set<std::string>{"1234", "123456", "1234567", "12345678",
                                   std::string("1234\0\0\0\0", 8)}));
}

// A write over old bytes and a truncation after it: a power cut keeps a
// prefix of them, in order.
TEST_F(MemoryDiskTest, WritesOverOldBytesAreCutInOrder) {
  InodeNumber file = fileWith("save.dat", "abcdef");
  disk.syncFile(file);
  disk.syncFolder();
  disk.write(file, 0, "XY");
  disk.truncate(file, 3);
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat"),
            (std::set<std::string>{"abcdef", "Xbcdef", "XYcdef", "XYc", "abc"}));
}

TEST_F(MemoryDiskTest, UnsyncedRenameMayBeUndoneUntilTheFolderIsSynced) {
  InodeNumber old = fileWith("save.dat", "old");
  disk.syncFile(old);
  InodeNumber made = fileWith("save.dat.tmp", "new");
  disk.syncFile(made);
  disk.syncFolder();
  disk.rename("save.dat.tmp", "save.dat");
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat"), (std::set<std::string>{"old", "new"}));
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat.tmp"), (std::set<std::string>{"new", "gone"}));
  disk.syncFolder();
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat"), std::set<std::string>{"new"});
}

// A removal undone brings the file back with its durable bytes.
TEST_F(MemoryDiskTest, UnsyncedRemovalMayBeUndone) {
  InodeNumber journal = fileWith("save.dat.journal", "records");
  disk.syncFile(journal);
  disk.syncFolder();
  disk.unlink("save.dat.journal");
  EXPECT_EQ(contentsAfterCrashes(disk, "save.dat.journal"),
            (std::set<std::string>{"records", "gone"}));
}

// Each change of the folder may be kept or undone whatever the others do: a
// new name may outlive the rename that came after it, and the other way.
TEST_F(MemoryDiskTest, FewUnsyncedChangesGiveEverySubset) {
  fileWith("a", "1");
  fileWith("b", "2");
  disk.settle();
  disk.unlink("a");
  disk.rename("b", "c");
  disk.link("d", disk.makeInode(1000, 1000, 0644));
  std::set<std::vector<std::string>> listings;
  for (const CrashState& state : disk.crashStates()) {
    listings.insert(disk.afterCrash(state).names());
  }
  EXPECT_EQ(listings.size(), 8U);
}

// Past a few, each change undone alone, each kept alone and the prefixes.
TEST_F(MemoryDiskTest, ManyUnsyncedChangesGiveEachAloneAndThePrefixes) {
  for (int number = 0; number < 6; ++number) {
    disk.link(std::to_string(number), disk.makeInode(1000, 1000, 0644));
  }
  std::set<std::vector<std::string>> listings;
  for (const CrashState& state : disk.crashStates()) {
    listings.insert(disk.afterCrash(state).names());
  }
  // 7 prefixes, 6 undone alone (one of them a prefix), 6 kept alone (one a
  // prefix).
  EXPECT_EQ(listings.size(), 7U + 5U + 5U);
}

}  // namespace
