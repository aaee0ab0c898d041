#include "storage/files/posix_file_system.h"
#include "finding_of.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

PosixFileSystem files;

std::string reasonOf(const FileError& error) { return findingOf(error); }

// A file is opened for reading or for writing only where its name is the
// regular file itself: never through a link, never a FIFO, which would
// block, or a folder.
TEST(PosixFileSystemTest, OpensOnlyARegularFileAtItsOwnName) {
  ScratchWorkingDirectory directory;
  writeFile("file", "bytes");
  fs::create_symlink("file", "link");
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  struct Case {
    const char* name;
    const char* result;
  } cases[] = {{"file", "ok"},
               {"link", "link"},
               {"folder", "not regular"},
               {"fifo", "not regular"},
               {"missing", "No such file or directory"}};
  for (const Case& c : cases) {
    File file;
    FileStatus status;
    EXPECT_EQ(reasonOf(files.openWithoutFollowing(c.name, file, status)), c.result) << c.name;
    EXPECT_EQ(reasonOf(files.openForWriting(c.name, file)), c.result) << c.name;
  }
  EXPECT_EQ(readFile("file"), "bytes");
}

TEST(PosixFileSystemTest, StatusIsThatOfTheFileOpenedAndRewindReadsItAgain) {
  ScratchWorkingDirectory directory;
  writeFile("file", "bytes");
  File file;
  FileStatus status;
  ASSERT_FALSE(files.openWithoutFollowing("file", file, status).failed());
  fs::rename("file", "moved");
  writeFile("file", "other bytes");
  struct stat moved;
  ASSERT_EQ(::stat("moved", &moved), 0);
  EXPECT_EQ(status.identity.inode, moved.st_ino);
  EXPECT_EQ(status.size, 5);
  std::string bytes;
  ASSERT_FALSE(readToEnd(*file, bytes, 100).failed());
  ASSERT_FALSE(file->rewind().failed());
  ASSERT_FALSE(readToEnd(*file, bytes, 100).failed());
  EXPECT_EQ(bytes, "bytesbytes");
}

FileIdentity identityOf(const fs::path& path) {
  std::optional<FileStatus> status = files.linkStatusOf(path);
  EXPECT_TRUE(status) << path;
  return status ? status->identity : FileIdentity();
}

// A rename over a name happens only while the name gives the file expected,
// or nothing where nothing is expected; else kReplaced, and every file is
// left as it was. The file replaced is gone, with no name left behind.
TEST(PosixFileSystemTest, ReplaceIfStillReplacesOnlyTheFileExpected) {
  ScratchWorkingDirectory directory;
  struct Case {
    const char* what;
    bool expectRead;        // the file read at the name is expected, else none
    const char* atTheName;  // "read", "other", "link" or "none"
    const char* result;
    std::vector<std::string> after;
  } cases[] = {
      {"the file read", true, "read", "ok", {"data: new", "kept: read"}},
      {"another file in its place",
       true,
       "other",
       "name taken",
       {"data: other", "kept: read", "new: new"}},
      {"a link in its place",
       true,
       "link",
       "name taken",
       {"data -> kept", "kept: read", "new: new"}},
      {"the name gone", true, "none", "ok", {"data: new", "kept: read"}},
      {"none read, none there", false, "none", "ok", {"data: new", "kept: read"}},
      {"none read, one made since",
       false,
       "other",
       "name taken from none",
       {"data: other", "kept: read", "new: new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"data", "kept", "new"}) {
      fs::remove(name);
    }
    writeFile("kept", "read");
    fs::create_hard_link("kept", "data");
    std::optional<FileIdentity> expected;
    if (c.expectRead) {
      expected = identityOf("data");
    }
    std::string at = c.atTheName;
    fs::remove("data");
    if (at == "read") {
      fs::create_hard_link("kept", "data");
    } else if (at == "other") {
      writeFile("data", "other");
    } else if (at == "link") {
      fs::create_symlink("kept", "data");
    }
    writeFile("new", "new");
    EXPECT_EQ(reasonOf(files.replaceIfStill("new", "data", expected)), c.result);
    EXPECT_EQ(everyFile(), c.after);
  }
}

// The lock of an open file is the file's, whatever its name: a second open
// of the same file through a hard link in another folder finds it taken,
// until the first is closed.
TEST(PosixFileSystemTest, LockOfAFileHoldsAgainstItsOtherNames) {
  ScratchWorkingDirectory directory;
  fs::create_directory("one");
  fs::create_directory("two");
  writeFile("one/save.dat", "bytes");
  fs::create_hard_link("one/save.dat", "two/save.dat");
  File first;
  File second;
  FileStatus status;
  ASSERT_FALSE(files.openWithoutFollowing("one/save.dat", first, status).failed());
  ASSERT_FALSE(files.openWithoutFollowing("two/save.dat", second, status).failed());
  EXPECT_EQ(reasonOf(first->lock()), "ok");
  EXPECT_EQ(second->lock().kind, FileError::kInUse);
  first.reset();
  EXPECT_EQ(reasonOf(second->lock()), "ok");
}

// What a user that is not root finds wrong in giving its own `file` an
// owner: its group alone is given, another user is refused. Empty when
// nothing is.
std::string ownerFaultsOfThisUser(OpenFile& file) {
  std::string faults;
  if (file.setGroup({0, static_cast<uint64_t>(::getegid())}).failed()) {
    faults += "the user's own group was refused; ";
  }
  if (file.setOwner({::geteuid() + 1, static_cast<uint64_t>(::getegid())}).kind !=
      FileError::kPermission) {
    faults += "another user was given the file, or refused for another reason; ";
  }
  return faults;
}

// Root gives a file to another user; that user, in a child that root makes
// nobody, may give it its group alone. A user that is not root is checked
// as itself.
TEST(PosixFileSystemTest, OwnerIsGivenByRootAndOnlyTheGroupByAnotherUser) {
  ScratchWorkingDirectory directory;
  File file;
  ASSERT_FALSE(files.createExclusively("file", file).failed());
  if (::geteuid() != 0) {
    EXPECT_EQ(ownerFaultsOfThisUser(*file), "");
    return;
  }
  const struct passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    GTEST_SKIP() << "no user nobody to give the file to";
  }
  ASSERT_FALSE(file->setOwner({nobody->pw_uid, nobody->pw_gid}).failed());
  struct stat given;
  ASSERT_EQ(::stat("file", &given), 0);
  EXPECT_EQ(given.st_uid, nobody->pw_uid);
  EXPECT_EQ(given.st_gid, nobody->pw_gid);
  pid_t child = ::fork();
  if (child == 0) {
    // The child has no test to fail: it tells its faults on standard error.
    bool isNobody = ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
                    ::setuid(nobody->pw_uid) == 0;
    std::string faults = isNobody ? ownerFaultsOfThisUser(*file) : "cannot become nobody";
    if (!faults.empty()) {
      std::fprintf(stderr, "nobody: %s\n", faults.c_str());
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody's part failed";
}

// While a folder is held, its names are found in it, not by its path; once
// it is given up, by the path again.
TEST(PosixFileSystemTest, NamesInAHeldFolderAreFoundInItWhateverItsPath) {
  ScratchWorkingDirectory directory;
  fs::create_directory("folder");
  writeFile("folder/file", "held");
  {
    File held;
    ASSERT_FALSE(files.pinFolder("folder", held).failed());
    fs::rename("folder", "moved");
    fs::create_directory("folder");
    writeFile("folder/file", "decoy");
    File file;
    FileStatus status;
    ASSERT_FALSE(files.openWithoutFollowing("folder/file", file, status).failed());
    std::string bytes;
    ASSERT_FALSE(readToEnd(*file, bytes, 100).failed());
    EXPECT_EQ(bytes, "held");
    ASSERT_FALSE(files.renameFile("folder/file", "folder/renamed").failed());
    std::vector<std::string> names;
    ASSERT_FALSE(files.namesIn("folder", names).failed());
    EXPECT_EQ(names, std::vector<std::string>{"renamed"});
    EXPECT_FALSE(files.syncFolder("folder").failed());
  }
  EXPECT_EQ(files.statusOf("folder/file")->size, 5) << "the decoy, by its path";
  EXPECT_EQ(readFile("moved/renamed"), "held");
}

// A user is named as the system's user database names them; a number that
// names no user gives nothing, for the caller to say the number.
TEST(PosixFileSystemTest, UserIsNamedWhereTheSystemKnowsThem) {
  PosixFileSystem files;
  struct passwd* own = ::getpwuid(::geteuid());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(files.userName(::geteuid()), std::string(own->pw_name));
  EXPECT_EQ(files.userName(uint64_t{4000000000}), std::nullopt);
}

// Random numbers, which make the temporary names, are not the same twice.
TEST(PosixFileSystemTest, RandomNumbersDiffer) {
  PosixFileSystem files;
  EXPECT_NE(files.randomNumber(), files.randomNumber());
}

}  // namespace
