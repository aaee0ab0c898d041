#include "storage/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

// A content source that gives `content` in chunks of at most `chunkSize`.
ContentSource writing(const std::string& content, size_t chunkSize = 3) {
  size_t given = 0;
  return [content, chunkSize, given](std::string& chunk) mutable {
    chunk = content.substr(given, chunkSize);
    given += chunk.size();
    return FileError();
  };
}

std::string reasonOf(const FileError& error) { return error.failed() ? error.reason : "ok"; }

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

size_t entriesIn(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions(); }

TEST(ReplaceFileTest, ReplacesTheWholeContentAndLeavesNoOtherFile) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old content that is longer\n");
  EXPECT_EQ(reasonOf(replaceFile("data", writing("new\n"))), "ok");
  EXPECT_EQ(readFile("data"), "new\n");
  EXPECT_EQ(entriesIn("."), 1u);
}

TEST(ReplaceFileTest, CreatesAMissingFileWithTheDefaultPermissions) {
  ScratchWorkingDirectory directory;
  mode_t mask = ::umask(022);
  EXPECT_EQ(reasonOf(replaceFile("data", writing("x"))), "ok");
  ::umask(mask);
  EXPECT_EQ(readFile("data"), "x");
  EXPECT_EQ(permissionsOf("data"), fs::perms(0644));
}

TEST(ReplaceFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  fs::permissions("data", fs::perms(0640));
  EXPECT_EQ(reasonOf(replaceFile("data", writing("new"))), "ok");
  EXPECT_EQ(permissionsOf("data"), fs::perms(0640));
}

TEST(ReplaceFileTest, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
  ScratchWorkingDirectory directory;
  fs::create_directory("real");
  writeFile("real/data", "old");
  fs::create_symlink("real/data", "link");
  EXPECT_EQ(reasonOf(replaceFile("link", writing("new"))), "ok");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link")));
  EXPECT_EQ(readFile("real/data"), "new");
  EXPECT_EQ(entriesIn("real"), 1u) << "the new file is made beside the target";
}

TEST(ReplaceFileTest, DanglingLinkCreatesItsTarget) {
  ScratchWorkingDirectory directory;
  fs::create_symlink("elsewhere", "link");
  EXPECT_EQ(reasonOf(replaceFile("link", writing("new"))), "ok");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link")));
  EXPECT_EQ(readFile("elsewhere"), "new");
}

TEST(ReplaceFileTest, FailedWriteLeavesTheOldFileAndRemovesTheNewOne) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  bool first = true;
  FileError failure = replaceFile("data", [&first](std::string& chunk) {
    if (first) {
      chunk = "half";
      first = false;
      return FileError();
    }
    return systemFailure(EIO);
  });
  EXPECT_EQ(reasonOf(failure), "Input/output error");
  EXPECT_EQ(readFile("data"), "old");
  EXPECT_EQ(entriesIn("."), 1u);
}

TEST(ReplaceFileTest, MissingFolderIsAFailure) {
  ScratchWorkingDirectory directory;
  EXPECT_EQ(reasonOf(replaceFile("missing/data", writing("x"))), "No such file or directory");
}

TEST(ReplaceFileTest, RefusesWhatIsNotARegularFileAndLeavesIt) {
  ScratchWorkingDirectory directory;
  fs::create_directory("data");
  FileError failure = replaceFile("data", writing("x"));
  EXPECT_EQ(failure.kind, FileError::kNotRegularFile);
  EXPECT_TRUE(fs::is_directory("data"));
  EXPECT_EQ(entriesIn("."), 1u);
}

TEST(CheckReplaceableTest, AcceptsAWritableFileAndAMissingOneInAWritableFolder) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  EXPECT_EQ(reasonOf(checkReplaceable("data")), "ok");
  EXPECT_EQ(reasonOf(checkReplaceable("missing")), "ok");
  fs::create_symlink("elsewhere", "dangling");
  EXPECT_EQ(reasonOf(checkReplaceable("dangling")), "ok");
  EXPECT_EQ(entriesIn("."), 2u) << "nothing is created";
}

TEST(CheckReplaceableTest, NamesWhatStandsInTheWay) {
  ScratchWorkingDirectory directory;
  fs::create_directory("folder");
  EXPECT_EQ(reasonOf(checkReplaceable("folder")), "not a regular file");
  EXPECT_EQ(reasonOf(checkReplaceable("missing/data")), "No such file or directory");
}

TEST(RemoveLeftoverTemporariesTest, RemovesOnlyTheTemporaryFilesOfThatFile) {
  ScratchWorkingDirectory directory;
  for (const char* name : {"data", ".data.tmp-123-0", ".data.tmp-9-41", ".data.tmp-1-x",
                           ".data.tmp-", "data.tmp-1-0", ".other.tmp-1-0", ".data.tmp-1-0.mine"}) {
    writeFile(name, "x");
  }
  fs::create_directory(".data.tmp-7-0");
  ASSERT_FALSE(removeLeftoverTemporaries("data").failed());
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"data", ".data.tmp-1-x", ".data.tmp-", "data.tmp-1-0",
                                         ".other.tmp-1-0", ".data.tmp-1-0.mine", ".data.tmp-7-0"}));
}

TEST(CopyToNewFileTest, CopiesEveryByteAndThePermissions) {
  ScratchWorkingDirectory directory;
  std::string bytes("a\r\nb\0c\n\xff", 8);
  writeFile("from", bytes);
  fs::permissions("from", fs::perms(0600));
  EXPECT_EQ(reasonOf(copyToNewFile("from", "to")), "ok");
  EXPECT_EQ(readFile("to"), bytes);
  EXPECT_EQ(permissionsOf("to"), fs::perms(0600));
}

TEST(CopyToNewFileTest, CopiesAnEmptyFile) {
  ScratchWorkingDirectory directory;
  writeFile("from", "");
  EXPECT_EQ(reasonOf(copyToNewFile("from", "to")), "ok");
  EXPECT_TRUE(fs::exists("to"));
  EXPECT_EQ(readFile("to"), "");
}

TEST(CopyToNewFileTest, MissingSourceIsAFailureAndTouchesNothing) {
  ScratchWorkingDirectory directory;
  EXPECT_EQ(reasonOf(copyToNewFile("from", "to")), "No such file or directory");
  EXPECT_EQ(filesIn("."), std::set<std::string>{});
}

// Whatever takes the name stays as it was, a link's target included, and no
// temporary file is left.
TEST(CopyToNewFileTest, NeverReplacesOrWritesThroughWhatIsAtTheName) {
  ScratchWorkingDirectory directory;
  writeFile("from", "new");
  writeFile("file", "kept");
  writeFile("target", "kept too");
  fs::create_symlink("target", "link");
  fs::create_symlink("nowhere", "dangling");
  for (const char* to : {"file", "link", "dangling"}) {
    EXPECT_EQ(reasonOf(copyToNewFile("from", to)), "File exists") << to;
  }
  EXPECT_EQ(readFile("file"), "kept");
  EXPECT_EQ(readFile("target"), "kept too");
  EXPECT_FALSE(fs::exists("nowhere"));
  EXPECT_EQ(filesIn("."), (std::set<std::string>{"dangling", "file", "from", "link", "target"}));
}

TEST(ReplaceFileTest, KeepsTheOwnerAndGroupOfTheFileItReplaces) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file to another user";
  }
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  ASSERT_EQ(::chown("data", 65534, 65534), 0);
  EXPECT_EQ(reasonOf(replaceFile("data", writing("new"))), "ok");
  struct stat status;
  ASSERT_EQ(::stat("data", &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(readFile("data"), "new");
}

}  // namespace
