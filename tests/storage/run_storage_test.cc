// The storage of a run, step by step: what each step says, in order, and
// when it ends the run.

#include "storage/run_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "model/coop.h"
#include "model/home_list.h"
#include "session_texts.h"
#include "storage/crash_file_system.h"
#include "storage/memory_disk.h"
#include "storage/register_text.h"
#include "storage/text_lines.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

using Messages = std::vector<std::string>;

const std::string kKennelRecord = "KENNEL\nyes\nno\nRex\nDogs\n2\n";

class RunStorageTest : public testing::Test {
 protected:
  ~RunStorageTest() override { releaseHomes(homes); }

  // Locks and opens the register in the folder; what the two steps said.
  StorageReport start() {
    StorageReport report = storage.lock();
    if (!report.endStatus) {
      StorageReport opened = storage.open(homes);
      report.messages.insert(report.messages.end(), opened.messages.begin(), opened.messages.end());
      report.endStatus = opened.endStatus;
    }
    return report;
  }

  ScratchWorkingDirectory directory;
  RunStorage storage;
  HomeList homes;
};

TEST_F(RunStorageTest, GoodOrMissingFileOpensWithoutAWord) {
  StorageReport report = start();
  EXPECT_EQ(report.messages, Messages{});
  EXPECT_FALSE(report.endStatus);
  StorageReport closed = storage.close(homes);
  EXPECT_EQ(closed.messages, Messages{});
  EXPECT_EQ(closed.endStatus, 0);
  EXPECT_EQ(readFile("save.dat"), inTextLineEnds("0\n"));
}

// Each warning of the load is one line, in line order, saying where the
// file will be kept.
TEST_F(RunStorageTest, DamageIsSaidWithWhereTheFileWillBeKept) {
  writeFile("save.dat", "2\nKENNEL\nYes\nno\nRex\nDogs\n2\n" + kKennelRecord + kKennelRecord);
  EXPECT_EQ(start().messages,
            (Messages{"habitats: warning: save.dat:3: \"Yes\" will be saved as \"no\"; the file "
                      "will be kept as save.dat.bak when the register is saved",
                      "habitats: warning: save.dat:14: line 1 counts 2 homes; the lines from "
                      "here on were not loaded; the file will be kept as save.dat.bak when the "
                      "register is saved"}));
  EXPECT_EQ(homes.size(), 2U);
}

// Another user's save.dat, which a test can make only where files have a
// POSIX owner.
#ifndef _WIN32
const uid_t kNobody = 65534;

// save.dat of nobody's in the working folder, sticky and writable by all,
// and a journal planted beside it.
void plantInStickyFolder() {
  writeFile("save.dat", "1\n" + kKennelRecord);
  writeFile("save.dat.journal", "planted");
  fs::permissions(".", fs::perms(01777));
  ASSERT_EQ(::chown("save.dat", kNobody, kNobody), 0);
}

// In a sticky folder that all may write, another user's save.dat is one
// that the kernel would refuse to a save: the run ends before anything is
// read, and the journal beside it is left alone.
TEST_F(RunStorageTest, AnotherUsersFileInAFolderThatAllMayWriteEndsTheRun) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give the file to another user";
  }
  plantInStickyFolder();
  StorageReport report = start();
  EXPECT_EQ(report.messages, Messages{"habitats: cannot use save.dat: it is another user's file "
                                      "in a folder that all may write"});
  EXPECT_EQ(report.endStatus, 1);
  EXPECT_TRUE(homes.empty());
  EXPECT_EQ(readFile("save.dat.journal"), "planted");
}

// The folder owner's file there is used, as the kernel lets it be.
TEST_F(RunStorageTest, FolderOwnersFileInAFolderThatAllMayWriteIsUsed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give the file to another user";
  }
  plantInStickyFolder();
  fs::remove("save.dat.journal");
  ASSERT_EQ(::chown(".", kNobody, kNobody), 0);
  StorageReport report = start();
  ASSERT_EQ(::chown(".", 0, 0), 0);
  EXPECT_EQ(report.messages, Messages{});
  EXPECT_FALSE(report.endStatus);
  EXPECT_EQ(homes.size(), 1U);
}
#endif

TEST_F(RunStorageTest, FileThatCannotBeReadEndsTheRunAndIsSaid) {
  fs::create_directory("save.dat");
  StorageReport report = start();
  EXPECT_EQ(report.messages, Messages{"habitats: cannot read save.dat: not a regular file"});
  EXPECT_EQ(report.endStatus, 1);
}

// Said before the first menu, so that the user knows before adding homes.
TEST_F(RunStorageTest, SaveBoundToFailIsWarnedOfAtOnce) {
  writeFile("save.dat.bak", "1\n" + kKennelRecord + "left over\n");
  std::error_code unsupported;
  fs::create_symlink("save.dat.bak", "save.dat", unsupported);
  if (unsupported) {
    GTEST_SKIP() << "no symbolic link can be made here: " << unsupported.message();
  }
  Messages messages = start().messages;
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[1],
            "habitats: warning: save.dat cannot be saved at exit (keeping its old content as "
            "save.dat.bak failed: save.dat.bak is save.dat's own file); the homes added in this "
            "run will be kept in save.dat.bak.journal for the next start");
}

TEST_F(RunStorageTest, OtherNamesOfSaveDatAreWarnedOf) {
  writeFile("save.dat", "1\n" + kKennelRecord);
  fs::create_hard_link("save.dat", "register");
  fs::create_hard_link("save.dat", "copy");
  EXPECT_EQ(start().messages,
            Messages{"habitats: warning: save.dat has 2 other names (hard links); the save "
                     "replaces this name only, and the other names keep the old register"});
}

// Locks of one process on two descriptors exclude each other as two runs
// do; the lock is given up at close.
TEST_F(RunStorageTest, SecondRunIsRefusedUntilTheFirstCloses) {
  start();
  RunStorage second;
  StorageReport refused = second.lock();
  EXPECT_EQ(refused.messages, Messages{"habitats: cannot use save.dat: " + inUseByThisProcess()});
  EXPECT_EQ(refused.endStatus, 1);
  storage.close(homes);
  RunStorage third;
  EXPECT_FALSE(third.lock().endStatus);
}

TEST_F(RunStorageTest, FailedSaveIsSaidWithStatusOne) {
  start();
  fs::create_directory("save.dat");
  StorageReport closed = storage.close(homes);
  EXPECT_EQ(closed.messages, Messages{"habitats: cannot save save.dat: not a regular file"});
  EXPECT_EQ(closed.endStatus, 1);
}

// A home journaled reaches the file only once it is made durable; the save
// removes the journal.
TEST_F(RunStorageTest, HomeAddedIsJournaledAtTheSyncAndTheSaveRemovesTheJournal) {
  start();
  homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
  EXPECT_EQ(storage.homeAdded(*homes.back()).messages, Messages{});
  EXPECT_TRUE(storage.unsynced());
  EXPECT_EQ(storage.sync().messages, Messages{});
  EXPECT_FALSE(storage.unsynced());
  EXPECT_NE(readFile("save.dat.journal").find("Hen house\nBehind the barn\n12\n"),
            std::string::npos);
  EXPECT_EQ(storage.close(homes).endStatus, 0);
  EXPECT_FALSE(fs::exists("save.dat.journal"));
  EXPECT_EQ(readFile("save.dat"),
            inTextLineEnds("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n"));
}

// The journal's promises where only a file system in memory can show them:
// a mark that fails, a save in place cut short.
class JournaledRunTest : public testing::Test {
 protected:
  JournaledRunTest() : disk(kRunUser, 0755) {}
  ~JournaledRunTest() override { releaseHomes(homes); }

  // A run over `files` that adds the coop "Hen house" and exits; what the
  // exit said.
  StorageReport addAndClose(CrashFileSystem& files) {
    RunStorage storage(files);
    EXPECT_FALSE(storage.lock().endStatus);
    EXPECT_EQ(storage.open(homes).messages, Messages{});
    homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
    EXPECT_EQ(storage.homeAdded(*homes.back()).messages, Messages{});
    EXPECT_EQ(storage.sync().messages, Messages{});
    StorageReport closed = storage.close(homes);
    releaseHomes(homes);
    homes.clear();
    return closed;
  }

  // The call that a dry run of addAndClose makes at its exit that starts
  // with `what`, the first or the last of them.
  size_t exitCall(const std::string& what, bool last) {
    CrashFileSystem dry(disk);
    RunStorage storage(dry);
    EXPECT_FALSE(storage.lock().endStatus);
    storage.open(homes);
    homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
    storage.homeAdded(*homes.back());
    storage.sync();
    size_t first = dry.calls().size();
    storage.close(homes);
    releaseHomes(homes);
    homes.clear();
    std::optional<size_t> found;
    for (size_t call = first; call < dry.calls().size(); ++call) {
      if (dry.calls()[call].starts_with(what) && (last || !found)) {
        found = call;
      }
    }
    EXPECT_TRUE(found) << what;
    return found.value_or(0);
  }

  // The next start, by `storage`: what it said; the homes it holds are in
  // `homes`.
  StorageReport nextStart(RunStorage& storage) {
    EXPECT_FALSE(storage.lock().endStatus);
    StorageReport opened = storage.open(homes);
    EXPECT_FALSE(opened.messages.empty());
    return opened;
  }

  MemoryDisk disk;
  HomeList homes;
};

const char kHenHouse[] = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";

// A save whose mark cannot be made durable does not go on: said, status 1,
// and its homes wait in the journal for the next start, which adds them once.
TEST_F(JournaledRunTest, SaveWhoseMarkFailsFailsAndKeepsItsHomesInTheJournal) {
  CrashFileSystem files(disk);
  files.failCall(exitCall("write save.dat.journal", false), noSpaceLeft());
  StorageReport closed = addAndClose(files);
  EXPECT_EQ(closed.endStatus, 1);
  EXPECT_EQ(closed.messages,
            Messages{"habitats: cannot save save.dat: cannot mark the save in "
                     "save.dat.journal: No space left on device; the homes added in this run "
                     "are kept in save.dat.journal for the next start"});
  EXPECT_FALSE(files.disk().find("save.dat"));
  CrashFileSystem next(files.disk());
  RunStorage storage(next);
  StorageReport opened = nextStart(storage);
  EXPECT_TRUE(opened.messages.at(0).starts_with("habitats: recovered 1 home from save.dat.journal"))
      << opened.messages.at(0);
  EXPECT_EQ(saveFileText(homes), std::string("1\n") + kHenHouse);
}

// The state of `cut`'s disk that a power cut leaves with save.dat torn: some
// of the rewrite's bytes kept, not all.
std::optional<MemoryDisk> tornSaveFile(const CrashFileSystem& cut) {
  for (const CrashState& state : cut.disk().crashStates()) {
    const std::string& what = state.description;
    if (what.find("save.dat keeps ") != std::string::npos &&
        what.find("save.dat keeps 0 ") == std::string::npos) {
      return cut.disk().afterCrash(state);
    }
  }
  return std::nullopt;
}

// A save in place first keeps its whole new content in the journal; a power
// cut in the middle of the rewrite leaves save.dat torn, and the next start
// takes the register from the journal, keeps the torn bytes as
// save.dat.bak, and saves at once.
TEST_F(JournaledRunTest, SaveInPlaceCutShortIsMendedFromTheJournal) {
  disk = MemoryDisk(kOtherUser, 01777);
  InodeNumber saved = disk.makeInode(kOtherUser, kOtherUser, 0666);
  disk.write(saved, 0, "1\n" + kKennelRecord);
  disk.link("save.dat", saved);
  disk.settle();
  CrashFileSystem cut(disk);
  cut.cutPowerAt(exitCall("ftruncate save.dat", true));
  addAndClose(cut);
  std::optional<MemoryDisk> torn = tornSaveFile(cut);
  ASSERT_TRUE(torn);
  std::string tornBytes = torn->inode(*torn->find("save.dat")).bytes;
  ASSERT_NE(tornBytes, "1\n" + kKennelRecord);
  CrashFileSystem next(*torn);
  RunStorage storage(next);
  StorageReport opened = nextStart(storage);
  EXPECT_TRUE(opened.messages.at(0).starts_with(
      "habitats: warning: save.dat:1: it matches no save of save.dat.journal, and its last save "
      "was rewriting it in place"))
      << opened.messages.at(0);
  const MemoryDisk& after = next.disk();
  EXPECT_EQ(after.inode(*after.find("save.dat")).bytes,
            inTextLineEnds("2\n" + kKennelRecord + kHenHouse));
  EXPECT_EQ(after.inode(*after.find("save.dat.bak")).bytes, tornBytes);
  EXPECT_FALSE(after.find("save.dat.journal"));
}

}  // namespace
