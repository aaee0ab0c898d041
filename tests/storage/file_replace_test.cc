#include "storage/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

auto writing(const std::string& content) {
  return [content](std::ostream& out) { out << content; };
}

size_t entriesIn(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions(); }

TEST(ReplaceFileTest, ReplacesTheWholeContentAndLeavesNoOtherFile) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old content that is longer\n");
  EXPECT_EQ(replaceFile("data", writing("new\n")), "");
  EXPECT_EQ(readFile("data"), "new\n");
  EXPECT_EQ(entriesIn("."), 1u);
}

TEST(ReplaceFileTest, CreatesAMissingFileWithTheDefaultPermissions) {
  ScratchWorkingDirectory directory;
  mode_t mask = ::umask(022);
  EXPECT_EQ(replaceFile("data", writing("x")), "");
  ::umask(mask);
  EXPECT_EQ(readFile("data"), "x");
  EXPECT_EQ(permissionsOf("data"), fs::perms(0644));
}

TEST(ReplaceFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  fs::permissions("data", fs::perms(0640));
  EXPECT_EQ(replaceFile("data", writing("new")), "");
  EXPECT_EQ(permissionsOf("data"), fs::perms(0640));
}

TEST(ReplaceFileTest, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
  ScratchWorkingDirectory directory;
  fs::create_directory("real");
  writeFile("real/data", "old");
  fs::create_symlink("real/data", "link");
  EXPECT_EQ(replaceFile("link", writing("new")), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link")));
  EXPECT_EQ(readFile("real/data"), "new");
  EXPECT_EQ(entriesIn("real"), 1u) << "the new file is made beside the target";
}

TEST(ReplaceFileTest, DanglingLinkCreatesItsTarget) {
  ScratchWorkingDirectory directory;
  fs::create_symlink("elsewhere", "link");
  EXPECT_EQ(replaceFile("link", writing("new")), "");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link")));
  EXPECT_EQ(readFile("elsewhere"), "new");
}

TEST(ReplaceFileTest, FailedWriteLeavesTheOldFileAndRemovesTheNewOne) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  std::string failure = replaceFile("data", [](std::ostream& out) {
    out << "half";
    out.setstate(std::ios::badbit);
  });
  EXPECT_NE(failure, "");
  EXPECT_EQ(readFile("data"), "old");
  EXPECT_EQ(entriesIn("."), 1u);
}

TEST(ReplaceFileTest, MissingFolderIsAFailure) {
  ScratchWorkingDirectory directory;
  EXPECT_EQ(replaceFile("missing/data", writing("x")), "No such file or directory");
}

TEST(CopyFileTest, CopiesEveryByteAndThePermissions) {
  ScratchWorkingDirectory directory;
  std::string bytes("a\r\nb\0c\n\xff", 8);
  writeFile("from", bytes);
  fs::permissions("from", fs::perms(0600));
  writeFile("to", "older copy");
  EXPECT_EQ(copyFile("from", "to"), "");
  EXPECT_EQ(readFile("to"), bytes);
  EXPECT_EQ(permissionsOf("to"), fs::perms(0600));
}

TEST(CopyFileTest, CopiesAnEmptyFile) {
  ScratchWorkingDirectory directory;
  writeFile("from", "");
  EXPECT_EQ(copyFile("from", "to"), "");
  EXPECT_TRUE(fs::exists("to"));
  EXPECT_EQ(readFile("to"), "");
}

TEST(CopyFileTest, MissingSourceIsAFailureAndTouchesNothing) {
  ScratchWorkingDirectory directory;
  writeFile("to", "kept");
  EXPECT_EQ(copyFile("from", "to"), "No such file or directory");
  EXPECT_EQ(readFile("to"), "kept");
}

}  // namespace
