// The storage of a run over another user's save.dat in a sticky folder that
// all may write, as root makes one: POSIX alone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/home_list.h"
#include "storage/run/run_storage.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

const uid_t kNobody = 65534;

// The working folder sticky and writable by all, with a save.dat of
// nobody's in it and a journal planted beside it.
class RunInStickyFolderTest : public testing::Test {
 protected:
  RunInStickyFolderTest() {
    writeFile("save.dat", "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n");
    writeFile("save.dat.journal", "planted");
    fs::permissions(".", fs::perms(01777));
  }
  ~RunInStickyFolderTest() override { releaseHomes(homes); }

  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "only root may give the file to another user";
    }
    ASSERT_EQ(::chown("save.dat", kNobody, kNobody), 0);
  }

  // The folder root's again, as it was made.
  void TearDown() override {
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(".", 0, 0), 0);
    }
  }

  // Opens the register, once locked without a word.
  StorageReport open() {
    EXPECT_TRUE(storage.lock().events.empty());
    return storage.open(homes);
  }

  ScratchWorkingDirectory directory;
  RunStorage storage;
  HomeList homes;
};

// Another user's save.dat there is one that the kernel would refuse to a
// save: the run ends before anything is read, and the journal beside it is
// left alone.
TEST_F(RunInStickyFolderTest, AnotherUsersFileEndsTheRun) {
  StorageReport report = open();
  ASSERT_EQ(report.events.size(), 1U);
  EXPECT_EQ(report.events[0].kind, StorageEvent::kSaveFileUnusable);
  EXPECT_EQ(report.events[0].error.kind, FileError::kPermission);
  EXPECT_EQ(report.endStatus, 1);
  EXPECT_TRUE(homes.empty());
  EXPECT_EQ(readFile("save.dat.journal"), "planted");
}

// The folder owner's file there is used, as the kernel lets it be.
TEST_F(RunInStickyFolderTest, FolderOwnersFileIsUsed) {
  fs::remove("save.dat.journal");
  ASSERT_EQ(::chown(".", kNobody, kNobody), 0);
  StorageReport report = open();
  EXPECT_TRUE(report.events.empty());
  EXPECT_FALSE(report.endStatus);
  EXPECT_EQ(homes.size(), 1U);
}

}  // namespace
