#include "storage/files/windows_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "working_directory.h"

// What storage counts on from the file system, where the C runtime would
// not give it: bytes as they are, one identity a file, renames that replace
// or refuse to, and locks that keep another holder out.

namespace {

class WindowsFileSystemTest : public testing::Test {
 protected:
  // Makes the new file `name` holding `bytes`.
  void make(const std::string& name, const std::string& bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it. The name must be free,
    // since createExclusively reports kExists for one that is taken.
    File file;
    ASSERT_FALSE(files.createExclusively(name, file).failed());
    ASSERT_FALSE(file->write(bytes).failed());
    ASSERT_FALSE(syncAndClose(std::move(file)).failed());
  }

  std::string contentOf(const std::string& name) {
    File file;
    std::string bytes;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_FALSE(files.openForReading(name, file).failed());
    EXPECT_FALSE(readToEnd(*file, bytes, 1 << 20).failed());
    return bytes;
  }

  // Declared first, so it is made before `files` and destroyed after it. File handles belong in
  // the test bodies, where they close before the folder is removed; Windows can refuse to delete a
  // file that is still open.
  ScratchWorkingDirectory directory;
  WindowsFileSystem files;
};

TEST_F(WindowsFileSystemTest, BytesGoAndComeBackUntranslated) {
  using std::string_literals::operator""s;
  // In text mode the C runtime would turn "\r\n" into "\n" and take 0x1a for the end of the file.
  // The s suffix keeps the NUL and what follows it, where a plain literal would end.
  const std::string bytes =
      "1\nKENNEL\r\nRe\x1a"
      "x\r\r\n\0end"s;
  make("save.dat", bytes);
  EXPECT_EQ(contentOf("save.dat"), bytes);
  EXPECT_EQ(readFile("save.dat"), bytes);
}

TEST_F(WindowsFileSystemTest, EachFileHasItsOwnIdentityWhateverOpensIt) {
  // Same content and size for both, so that nothing but the identity can tell them apart. Asking
  // by name and through an open handle must give the same identity.
  make("a", "one");
  make("b", "one");
  std::optional<FileStatus> a = files.statusOf("a");
  std::optional<FileStatus> b = files.statusOf("b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->identity, b->identity);
  File opened;
  ASSERT_FALSE(files.openForReading("a", opened).failed());
  EXPECT_EQ(opened->status()->identity, a->identity);
  EXPECT_EQ(a->kind, FileKind::kRegular);
  EXPECT_EQ(a->size, 3);
  EXPECT_EQ(a->links, 1U);
}

TEST_F(WindowsFileSystemTest, RenameReplacesAndTheOtherRenameRefusesTo) {
  make("new", "new");
  make("old", "old");
  make("taken", "taken");
  // The refused rename must leave both files as they were, which is checked before the second
  // rename replaces "old".
  EXPECT_EQ(files.renameWithoutReplacing("old", "taken").kind, FileError::kExists);
  EXPECT_EQ(contentOf("taken"), "taken");
  EXPECT_EQ(contentOf("old"), "old");
  ASSERT_FALSE(files.renameFile("new", "old").failed());
  EXPECT_EQ(contentOf("old"), "new");
  EXPECT_EQ(filesIn(directory.path()), "old taken");
}

// Only the file read is replaced, or, where none was read, none: another
// file at the name gives kReplaced and stays.
TEST_F(WindowsFileSystemTest, ReplaceIfStillReplacesOnlyTheFileExpected) {
  make("data", "read");
  std::optional<FileIdentity> read = files.linkStatusOf("data")->identity;
  make("new", "new");
  ASSERT_FALSE(files.replaceIfStill("new", "data", read).failed());
  EXPECT_EQ(contentOf("data"), "new");
  make("newer", "newer");
  EXPECT_EQ(files.replaceIfStill("newer", "data", read).kind, FileError::kReplaced);
  EXPECT_EQ(files.replaceIfStill("newer", "data", std::nullopt).kind, FileError::kReplaced);
  EXPECT_EQ(contentOf("data"), "new");
  ASSERT_FALSE(files.replaceIfStill("newer", "missing", std::nullopt).failed());
  EXPECT_EQ(filesIn(directory.path()), "data missing");
}

// The lock of an open file keeps a second handle of it out, whatever name
// opened it, and the program's own writes through another handle go on.
TEST_F(WindowsFileSystemTest, LockOfAFileHoldsAgainstItsOtherNamesAndLetsWritesThrough) {
  make("save.dat", "bytes");
  std::error_code unsupported;
  std::filesystem::create_hard_link("save.dat", "other", unsupported);
  if (unsupported) {
    GTEST_SKIP() << "no hard link can be made here: " << unsupported.message();
  }
  File first;
  File second;
  FileStatus status;
  ASSERT_FALSE(files.openWithoutFollowing("save.dat", first, status).failed());
  ASSERT_FALSE(files.openWithoutFollowing("other", second, status).failed());
  ASSERT_FALSE(first->lock().failed());
  EXPECT_EQ(second->lock().kind, FileError::kInUse);
  File writing;
  ASSERT_FALSE(files.openForWriting("save.dat", writing).failed());
  EXPECT_FALSE(writing->write("BYTES").failed());
  EXPECT_FALSE(syncAndClose(std::move(writing)).failed());
  EXPECT_EQ(contentOf("save.dat"), "BYTES");
  first.reset();
  EXPECT_FALSE(second->lock().failed());
}

TEST_F(WindowsFileSystemTest, NamesTakenOrMissingAreToldApart) {
  make("save.dat", "");
  File file;
  EXPECT_EQ(files.createExclusively("save.dat", file).kind, FileError::kExists);
  EXPECT_EQ(files.openForReading("missing", file).kind, FileError::kMissing);
  EXPECT_EQ(files.removeFile("missing").kind, FileError::kMissing);
  // Same missing name as the line before: removeFile reports it, while removeIfPresent counts it
  // as done.
  EXPECT_FALSE(files.removeIfPresent("missing").failed());
  std::filesystem::create_directory("folder");
  EXPECT_EQ(files.openForReading("folder", file).kind, FileError::kNotRegularFile);
  EXPECT_EQ(files.statusOf("folder")->kind, FileKind::kFolder);
  std::vector<std::string> names;
  ASSERT_FALSE(files.namesIn(".", names).failed());
  // Sorted because a folder listing comes in no promised order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "save.dat"}));
}

TEST_F(WindowsFileSystemTest, LockFileKeepsEveryOtherHolderOutUntilClosed) {
  make(".save.dat.lock", "");
  File first;
  File second;
  ASSERT_FALSE(files.lockFile(".save.dat.lock", first).failed());
  // The second attempt fails at once with kInUse even within the same process. Closing the first
  // handle is what gives the lock up.
  EXPECT_EQ(files.lockFile(".save.dat.lock", second).kind, FileError::kInUse);
  first.reset();
  EXPECT_FALSE(files.lockFile(".save.dat.lock", second).failed());
  // A held lock file can still be removed, as a run does at its end.
  EXPECT_FALSE(files.removeFile(".save.dat.lock").failed());
}

TEST_F(WindowsFileSystemTest, NoFolderIsLockedSoTheRunLocksItsLockFile) {
  File lock;
  // lockFolder has to fail here, as the sign to use a lock file instead, while syncFolder has to
  // report success so that callers can go on.
  EXPECT_TRUE(files.lockFolder(".", lock).failed());
  EXPECT_FALSE(files.syncFolder(".").failed());
}

TEST_F(WindowsFileSystemTest, AppendingWritesAtTheEnd) {
  make("save.dat.journal", "first ");
  File file;
  ASSERT_FALSE(files.openForAppending("save.dat.journal", file).failed());
  ASSERT_FALSE(file->write("second").failed());
  ASSERT_FALSE(file->syncData().failed());
  // Closes the file before it is opened again for reading.
  file.reset();
  EXPECT_EQ(contentOf("save.dat.journal"), "first second");
}

TEST_F(WindowsFileSystemTest, JournalIsMadeAtItsNameAndWrittenAtItsEnd) {
  make("save.dat.journal.taken", "");
  File file;
  EXPECT_EQ(files.createForAppending("save.dat.journal.taken", file).kind, FileError::kExists);
  ASSERT_FALSE(files.createForAppending("save.dat.journal", file).failed());
  ASSERT_FALSE(file->write("header ").failed());
  // Two writes in a row must land one after the other, the second not over the first.
  ASSERT_FALSE(file->write("first").failed());
  ASSERT_FALSE(syncAndClose(std::move(file)).failed());
  EXPECT_EQ(contentOf("save.dat.journal"), "header first");
}

TEST_F(WindowsFileSystemTest, FileIsReadAgainFromItsFirstByte) {
  make("save.dat", "register");
  File file;
  std::string bytes;
  ASSERT_FALSE(files.openForReading("save.dat", file).failed());
  ASSERT_FALSE(readToEnd(*file, bytes, 1 << 20).failed());
  ASSERT_FALSE(file->rewind().failed());
  ASSERT_FALSE(readToEnd(*file, bytes, 1 << 20).failed());
  // readToEnd adds to what the string already holds, so the text appears twice; without the rewind
  // the second read would start at the end and add nothing.
  EXPECT_EQ(bytes, "registerregister");
}

// That no one renames or removes a held folder, Windows's own rule for a
// folder open without FILE_SHARE_DELETE, wine does not keep.
TEST_F(WindowsFileSystemTest, FolderIsHeldWhereItExists) {
  std::filesystem::create_directory("folder");
  File held;
  ASSERT_FALSE(files.pinFolder("folder", held).failed());
  make("folder/save.dat", "held");
  EXPECT_EQ(contentOf("folder/save.dat"), "held");
  File missing;
  EXPECT_EQ(files.pinFolder("missing", missing).kind, FileError::kMissing);
}

// Windows limits a path without the \\?\ form to MAX_PATH; wine sets no such
// limit, so there this shows only that the long form reaches the same files.
TEST_F(WindowsFileSystemTest, FolderDeeperThanMaxPathServesEveryCall) {
  std::filesystem::path deep = std::filesystem::current_path();
  std::vector<std::filesystem::path> made;
  while (deep.native().size() <= MAX_PATH + 20) {
    deep /= std::string(40, 'd');
    ASSERT_NE(CreateDirectoryW((L"\\\\?\\" + deep.native()).c_str(), nullptr), 0);
    made.push_back(deep);
  }
  File held;
  EXPECT_FALSE(files.pinFolder(deep, held).failed());
  make((deep / "save.dat.tmp").string(), "deep");
  EXPECT_FALSE(files.renameFile(deep / "save.dat.tmp", deep / "save.dat").failed());
  EXPECT_EQ(contentOf((deep / "save.dat").string()), "deep");
  // "..", which the \\?\ form would take as a name, is resolved first.
  EXPECT_TRUE(files.statusOf(deep / ".." / deep.filename() / "save.dat"));
  std::vector<std::string> names;
  EXPECT_FALSE(files.namesIn(deep, names).failed());
  EXPECT_EQ(names, std::vector<std::string>{"save.dat"});
  EXPECT_FALSE(files.removeFile(deep / "save.dat").failed());
  held.reset();
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    RemoveDirectoryW((L"\\\\?\\" + folder->native()).c_str());
  }
}

}  // namespace
