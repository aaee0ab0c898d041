#include "storage/run/file_replace.h"
#include "finding_of.h"
#include "storage/run/temporary_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "storage/crash_file_system.h"
#include "storage/files/posix_file_system.h"
#include "storage/memory_disk.h"
#include "storage/run/file_names.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

// The platform's file system, its random numbers counted from 0 since the
// last restart, so that a test knows which temporary names a replace tries.
class CountingFileSystem : public PosixFileSystem {
 public:
  uint64_t randomNumber() override { return given++; }
  void restart() { given = 0; }

 private:
  uint64_t given = 0;
};

CountingFileSystem files;

// A content source that gives `content` in chunks of at most `chunkSize`.
ContentSource writing(const std::string& content, size_t chunkSize = 3) {
  size_t given = 0;
  // The content is captured by value because the source outlives this call, and the lambda is
  // mutable so that its place advances between calls.
  return [content, chunkSize, given](std::string& chunk) mutable {
    // At the end of the content substr gives an empty string and does not throw, so the end shows
    // as an empty chunk without a failure. "new\n" in chunks of 3 comes as "new", "\n", then "".
    chunk = content.substr(given, chunkSize);
    given += chunk.size();
    return FileError();
  };
}

std::string reasonOf(const FileError& error) { return findingOf(error); }

// The file at `path` now, not through a link, as a replace is to find it
// still; nothing where there is none.
std::optional<FileIdentity> fileAt(const fs::path& path) {
  std::optional<FileStatus> status = files.linkStatusOf(path);
  return status ? std::optional<FileIdentity>(status->identity) : std::nullopt;
}

// Lists one level only, with folders among the names. The set gives a fixed order, which
// directory_iterator does not promise.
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

// Follows a link to its target. The result includes the set-id and sticky bits, so comparing it
// with 0640 also demands that those are clear.
fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions(); }

// copyToNewFile from the file `from`, opened as the program opens one.
FileError copyNamed(const fs::path& from, const fs::path& to) {
  File source;
  FileStatus status;
  FileError failure = files.openWithoutFollowing(from, source, status);
  // The source is dereferenced only after a successful open, and the copy gets the status which
  // that same open filled in, not one looked up again by name.
  return failure.failed() ? failure : copyToNewFile(files, *source, status, to);
}

// What is at the name before a replace, and every file after it: the new
// content in place, or the old one kept, and never a temporary file left.
// A source keeps its place as it gives chunks, so each run makes its own.
struct ReplaceCase {
  const char* what;
  // Runs inside the scratch directory, so it must not be called before that directory is made.
  std::function<void()> setUp;
  const char* path;
  std::function<ContentSource()> content;
  std::string result;
  // In everyFile's form and order: "name: content" for a file, "name -> target" for a link and
  // "name/" for a folder.
  std::vector<std::string> after;
  // GoogleTest finds this through the argument's type and shows the description as the parameter's
  // value. Without it, the parameter would be printed as raw bytes.
  friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.what; }
};

class ReplaceFileTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFileTest, LeavesTheNewContentOrTheOldOneAndNoOtherFile) {
  ScratchWorkingDirectory directory;
  GetParam().setUp();
  files.restart();
  EXPECT_EQ(
      reasonOf(replaceFile(files, GetParam().path, GetParam().content(), fileAt(GetParam().path))),
      GetParam().result);
  EXPECT_EQ(everyFile(), GetParam().after);
}

// The name that the first temporary file beside `name` takes once the
// random numbers restart: the first that a replace tries.
std::string firstTemporaryName(const std::string& name) {
  return temporaryNameFor(name, 0).filename().string();
}

// Gives "half", then fails.
ContentSource failingAfterAChunk() {
  return [given = false](std::string& chunk) mutable {
    // Failing on the second call, not the first, means that some content has already been handed
    // over when the replace has to give up and keep the old file.
    if (given) {
      return FileError{FileError::kFailed, "Input/output error"};
    }
    chunk = "half";
    given = true;
    return FileError();
  };
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ReplaceFileTest,
    testing::Values(
        ReplaceCase{"a longer file",
                    [] { writeFile("data", "old content that is longer\n"); },
                    "data",
                    [] { return writing("new\n"); },
                    "ok",
                    {"data: new\n"}},
        ReplaceCase{"no file", [] {}, "data", [] { return writing("x"); }, "ok", {"data: x"}},
        ReplaceCase{"a file in another folder",
                    [] {
                      fs::create_directory("real");
                      writeFile("real/data", "old");
                    },
                    "real/data",
                    [] { return writing("new"); },
                    "ok",
                    {"real/", "real/data: new"}},
        ReplaceCase{"a link, which is not followed",
                    [] {
                      writeFile("victim", "kept");
                      fs::create_symlink("victim", "data");
                    },
                    "data",
                    [] { return writing("new"); },
                    "link",
                    {"data -> victim", "victim: kept"}},
        ReplaceCase{"a dangling link, which is not followed",
                    [] { fs::create_symlink("elsewhere", "data"); },
                    "data",
                    [] { return writing("new"); },
                    "link",
                    {"data -> elsewhere"}},
        ReplaceCase{"a write that fails",
                    [] { writeFile("data", "old"); },
                    "data",
                    [] { return failingAfterAChunk(); },
                    "Input/output error",
                    {"data: old"}},
        ReplaceCase{"a missing folder",
                    [] {},
                    "missing/data",
                    [] { return writing("x"); },
                    "No such file or directory",
                    {}},
        ReplaceCase{"a link at the first temporary name",
                    [] {
                      writeFile("victim", "kept");
                      fs::create_symlink("victim", firstTemporaryName("data"));
                    },
                    "data",
                    [] { return writing("new"); },
                    "ok",
                    {firstTemporaryName("data") + " -> victim", "data: new", "victim: kept"}},
        ReplaceCase{"a folder at the name",
                    [] { fs::create_directory("data"); },
                    "data",
                    [] { return writing("x"); },
                    "not regular",
                    {"data/"}}),
    NamedByWhat());

TEST(ReplaceFilePermissionsTest, MissingFileGetsTheDefaultPermissions) {
  ScratchWorkingDirectory directory;
  mode_t mask = ::umask(022);
  EXPECT_EQ(reasonOf(replaceFile(files, "data", writing("x"), std::nullopt)), "ok");
  ::umask(mask);
  EXPECT_EQ(permissionsOf("data"), fs::perms(0644));
}

TEST(ReplaceFilePermissionsTest, KeepsThePermissionBitsOfTheFileItReplaces) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  fs::permissions("data", fs::perms(0640));
  EXPECT_EQ(reasonOf(replaceFile(files, "data", writing("new"), fileAt("data"))), "ok");
  EXPECT_EQ(permissionsOf("data"), fs::perms(0640));
}

TEST(CheckReplaceableTest, AcceptsAWritableFileAndAMissingOneInAWritableFolder) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  EXPECT_EQ(reasonOf(probeReplaceByMakingAFile(files, "data", fileAt("data"))), "ok");
  EXPECT_EQ(reasonOf(probeReplaceByMakingAFile(files, "missing", fileAt("missing"))), "ok");
  EXPECT_EQ(entriesIn("."), 1U) << "nothing is created";
}

TEST(CheckReplaceableTest, NamesWhatStandsInTheWay) {
  ScratchWorkingDirectory directory;
  fs::create_directory("folder");
  EXPECT_EQ(reasonOf(probeReplaceByMakingAFile(files, "folder", fileAt("folder"))), "not regular");
  fs::create_symlink("elsewhere", "dangling");
  EXPECT_EQ(reasonOf(probeReplaceByMakingAFile(files, "dangling", fileAt("dangling"))), "link");
  EXPECT_EQ(reasonOf(probeReplaceByMakingAFile(files, "missing/data", fileAt("missing/data"))),
            "No such file or directory");
}

TEST(RemoveLeftoverTemporariesTest, RemovesOnlyTheTemporaryFilesOfThatFile) {
  ScratchWorkingDirectory directory;
  for (const char* name :
       {"data", ".data.tmp-0123456789abcdef", ".data.tmp-123-0", ".data.tmp-9-41", ".data.tmp-1-x",
        ".data.tmp-", "data.tmp-1-0", ".other.tmp-1-0", ".data.tmp-1-0.mine"}) {
    writeFile(name, "x");
  }
  fs::create_directory(".data.tmp-7-0");
  ASSERT_FALSE(removeLeftoverTemporaries(files, {"data"}).failed());
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"data", ".data.tmp-1-x", ".data.tmp-", "data.tmp-1-0",
                                         ".other.tmp-1-0", ".data.tmp-1-0.mine", ".data.tmp-7-0"}));
}

TEST(CopyToNewFileTest, CopiesEveryByteAndThePermissions) {
  ScratchWorkingDirectory directory;
  // The length is given because the text holds a zero byte. Without it the string would end after
  // "b", at 4 bytes instead of 8.
  std::string bytes("a\r\nb\0c\n\xff", 8);
  writeFile("from", bytes);
  fs::permissions("from", fs::perms(0600));
  EXPECT_EQ(reasonOf(copyNamed("from", "to")), "ok");
  EXPECT_EQ(readFile("to"), bytes);
  EXPECT_EQ(permissionsOf("to"), fs::perms(0600));
}

TEST(CopyToNewFileTest, CopiesAnEmptyFile) {
  ScratchWorkingDirectory directory;
  writeFile("from", "");
  EXPECT_EQ(reasonOf(copyNamed("from", "to")), "ok");
  // Checked on its own, as proof that a file is made even when there is no byte to copy.
  EXPECT_TRUE(fs::exists("to"));
  EXPECT_EQ(readFile("to"), "");
}

TEST(CopyToNewFileTest, MissingSourceIsAFailureAndTouchesNothing) {
  ScratchWorkingDirectory directory;
  EXPECT_EQ(reasonOf(copyNamed("from", "to")), "No such file or directory");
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
  fs::create_symlink("target", firstTemporaryName("new"));
  std::vector<std::string> refused;
  for (const char* to : {"file", "link", "dangling"}) {
    refused.push_back(reasonOf(copyNamed("from", to)));
  }
  EXPECT_EQ(refused, std::vector<std::string>(3, "File exists")) << "file, link, dangling";
  files.restart();
  EXPECT_EQ(reasonOf(copyNamed("from", "new")), "ok") << "a link at a temporary name";
  EXPECT_EQ(everyFile(),
            (std::vector<std::string>{firstTemporaryName("new") + " -> target",
                                      "dangling -> nowhere", "file: kept", "from: new",
                                      "link -> target", "new: new", "target: kept too"}));
}

TEST(ReplaceFilePermissionsTest, KeepsTheOwnerAndGroupOfTheFileItReplaces) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file to another user";
  }
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  ASSERT_EQ(::chown("data", 65534, 65534), 0);
  EXPECT_EQ(reasonOf(replaceFile(files, "data", writing("new"), fileAt("data"))), "ok");
  struct stat status;
  ASSERT_EQ(::stat("data", &status), 0);
  EXPECT_EQ(status.st_uid, 65534U);
  EXPECT_EQ(status.st_gid, 65534U);
  EXPECT_EQ(readFile("data"), "new");
}

// A folder whose sticky bit keeps this user from replacing any file, so
// that every replace is a rewrite in place, whoever runs the test: every
// folder is told sticky, and the user is one who owns no file.
class StickyFolderFileSystem : public PosixFileSystem {
 public:
  std::optional<FileStatus> statusOf(const fs::path& path) override {
    std::optional<FileStatus> status = PosixFileSystem::statusOf(path);
    if (status && status->kind == FileKind::kFolder) {
      status->permissions |= fs::perms::sticky_bit;
    }
    return status;
  }

  OwnerId thisUser() override { return {kNoFilesUser, kNoFilesUser}; }

 private:
  static constexpr uint64_t kNoFilesUser = uint64_t{1} << 40;  // past every real user
};

// An inode number is unique only within its device, so both are needed. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
FileIdentity identityOf(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

TEST(RewriteInPlaceTest, RewritesOnlyTheFileThatWasRead) {
  ScratchWorkingDirectory directory;
  StickyFolderFileSystem sticky;
  // Longer than the new content, so a rewrite that did not cut the file to its new length would
  // leave old text at the end.
  writeFile("data", "old content that is longer\n");
  FileIdentity read = identityOf("data");
  EXPECT_EQ(reasonOf(replaceFile(sticky, "data", writing("new\n"), read)), "ok");
  EXPECT_EQ(identityOf("data"), read) << "the same file, not a new one";
  EXPECT_EQ(everyFile(), std::vector<std::string>{"data: new\n"});
}

// What took the name since the file was read is never written over: another
// file, or a link to a file of the user's.
TEST(RewriteInPlaceTest, NeverWritesWhatTookTheNameSince) {
  ScratchWorkingDirectory directory;
  StickyFolderFileSystem sticky;
  writeFile("data", "read");
  FileIdentity read = identityOf("data");
  fs::rename("data", "kept");
  writeFile("data", "planted");
  EXPECT_EQ(reasonOf(replaceFile(sticky, "data", writing("new"), read)), "name taken");
  EXPECT_EQ(reasonOf(replaceFile(sticky, "data", writing("new"), std::nullopt)),
            "name taken from none")
      << "no file was read";
  fs::remove("data");
  writeFile("private", "the user's");
  fs::create_symlink("private", "data");
  EXPECT_EQ(reasonOf(replaceFile(sticky, "data", writing("new"), read)), "link");
  EXPECT_EQ(everyFile(),
            (std::vector<std::string>{"data -> private", "kept: read", "private: the user's"}));
}

// The ACLs of a replace on the test file system, whose folder gives each
// new file its default ACL: the old file's access ACL, or none where it had
// none, and no access beyond the owner's where neither can be given.
struct AclCase {
  const char* what;
  std::optional<std::string> oldAcl;  // no old file
  std::string failing;                // the call that fails, if one does
  std::string newAcl;
  unsigned newMode;
};

// The ACL and mode that the test file system's replace of a file of mode
// 0640 gives, in a folder of default ACL "default".
void expectReplaceAcl(const AclCase& c) {
  MemoryDisk disk(kRunUser, 0755);
  disk.folder().defaultAcl = "default";
  if (c.oldAcl) {
    InodeNumber old = disk.makeInode(kRunUser, kRunUser, 0640);
    disk.inode(old).acl = *c.oldAcl;
    disk.write(old, 0, "old");
    disk.link("data", old);
  }
  std::optional<FileIdentity> read;
  if (std::optional<FileStatus> old = CrashFileSystem(disk).statusOf("data")) {
    read = old->identity;
  }
  CrashFileSystem files(disk);
  if (!c.failing.empty()) {
    CrashFileSystem dry(disk);
    EXPECT_EQ(reasonOf(replaceFile(dry, "data", writing("new"), read)), "ok");
    auto call = std::find_if(dry.calls().begin(), dry.calls().end(),
                             [&c](const std::string& made) { return made.starts_with(c.failing); });
    ASSERT_NE(call, dry.calls().end()) << c.what;
    files.failCall(static_cast<size_t>(call - dry.calls().begin()), inputOutputError());
  }
  EXPECT_EQ(reasonOf(replaceFile(files, "data", writing("new"), read)), "ok") << c.what;
  const Inode& made = files.disk().inode(*files.disk().find("data"));
  EXPECT_EQ(made.bytes, "new") << c.what;
  EXPECT_EQ(made.acl, c.newAcl) << c.what;
  EXPECT_EQ(made.mode, c.newMode) << std::oct << c.what;
}

TEST(ReplaceFileAclTest, NewFileTakesTheOldFilesAccessAclOrNone) {
  const AclCase cases[] = {
      {"an old file with an ACL", "user:1002:rw", "", "user:1002:rw", 0640},
      {"an old file without one", "", "", "", 0640},
      {"no old file: the folder's default, as any new file there", std::nullopt, "", "default",
       0644},
      {"an ACL that cannot be set", "user:1002:rw", "fsetxattr", "default", 0600},
      {"no ACL, and the folder's that cannot be removed", "", "fsetxattr", "default", 0600},
      {"an old file whose ACL cannot be read", "user:1002:rw", "fgetxattr", "default", 0600},
  };
  for (const AclCase& c : cases) {
    expectReplaceAcl(c);
  }
}

TEST(ReplaceFileAclTest, BackupTakesTheAccessAclOfTheFileItKeeps) {
  MemoryDisk disk(kRunUser, 0755);
  disk.folder().defaultAcl = "default";
  InodeNumber old = disk.makeInode(kRunUser, kRunUser, 0640);
  disk.inode(old).acl = "user:1002:r";
  disk.write(old, 0, "old");
  disk.link("data", old);
  CrashFileSystem files(disk);
  File from;
  FileStatus status;
  ASSERT_FALSE(files.openWithoutFollowing("data", from, status).failed());
  EXPECT_EQ(reasonOf(copyToNewFile(files, *from, status, "data.bak")), "ok");
  const Inode& copy = files.disk().inode(*files.disk().find("data.bak"));
  EXPECT_EQ(copy.bytes, "old");
  EXPECT_EQ(copy.acl, "user:1002:r");
  EXPECT_EQ(copy.mode, 0640U);
}

// A POSIX access ACL as the kernel stores it: a version, then entries of a
// tag, permission bits and an id, little-endian.
std::string aclBytes(const std::vector<std::array<uint32_t, 3>>& entries) {
  std::string bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int byte = 0; byte < size; ++byte) {
      bytes += static_cast<char>(value >> (8 * byte) & 0xff);
    }
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

const uint32_t kNoId = 0xffffffff;
// user::rw- user:65534:rw- group::r-- mask::rw- other::---
const std::string kSharedAcl = aclBytes(
    {{0x01, 6, kNoId}, {0x02, 6, 65534}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}});

std::optional<std::string> accessAclOf(const char* path) {
  std::string bytes(256, '\0');
  ssize_t size = ::getxattr(path, "system.posix_acl_access", bytes.data(), bytes.size());
  return size < 0 ? std::nullopt : std::optional<std::string>(bytes.substr(0, size));
}

// On the platform's file system, where it keeps ACLs: the old file's ACL
// exactly, and nothing of the folder's default ACL where the old had none.
TEST(ReplaceFileAclTest, PlatformNewFileHasTheOldFilesAccessAclExactly) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  if (::setxattr("data", "system.posix_acl_access", kSharedAcl.data(), kSharedAcl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACL";
  }
  ASSERT_EQ(accessAclOf("data"), kSharedAcl);
  EXPECT_EQ(reasonOf(replaceFile(files, "data", writing("new"), fileAt("data"))), "ok");
  EXPECT_EQ(readFile("data"), "new");
  EXPECT_EQ(accessAclOf("data"), kSharedAcl);
  EXPECT_EQ(permissionsOf("data"), fs::perms(0660));
}

TEST(ReplaceFileAclTest, PlatformFolderDefaultAclDoesNotWidenTheNewFile) {
  ScratchWorkingDirectory directory;
  writeFile("data", "old");
  fs::permissions("data", fs::perms(0640));
  // The default ACL of the folder gives user 65534 all it can.
  std::string widening = aclBytes(
      {{0x01, 7, kNoId}, {0x02, 7, 65534}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
  if (::setxattr(".", "system.posix_acl_default", widening.data(), widening.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACL";
  }
  EXPECT_EQ(reasonOf(replaceFile(files, "data", writing("new"), fileAt("data"))), "ok");
  EXPECT_EQ(readFile("data"), "new");
  EXPECT_EQ(accessAclOf("data"), std::nullopt);
  EXPECT_EQ(permissionsOf("data"), fs::perms(0640));
}

}  // namespace
