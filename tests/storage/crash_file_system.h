#ifndef HABITATS_TESTS_STORAGE_CRASH_FILE_SYSTEM_H_
#define HABITATS_TESTS_STORAGE_CRASH_FILE_SYSTEM_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/files/file_system.h"
#include "storage/memory_disk.h"

// A FileSystem over a MemoryDisk, for the storage of one run: one folder,
// the working one, whose files are named without a folder or as "./NAME".
// It records every call, can fail one call with a chosen error, and can cut
// the power at any call: that call and every later one then fail and change
// nothing, so that the disk stays as the cut found it, and its crashStates
// are what the next start may find.
//
// Permissions are those of a POSIX folder, as its kernel enforces them: the
// owner's, group's and others' bits, the sticky rule, which is the access
// policy's own, and a user that is not root. A file's ACL is kept, and a
// folder's default ACL given to each new file, but neither lets anyone in.

// The users of a test: the run's, and another.
inline constexpr int kRunUser = 1000;
inline constexpr int kOtherUser = 1001;
inline constexpr int kRoot = 0;
inline constexpr char kRunUserName[] = "alice";
inline constexpr char kOtherUserName[] = "bob";

// The process id of the run, as the locks that it holds tell.
inline constexpr long kProcessId = 4242;

// The failures of a full disk and of a disk that fails to read or write.
FileError noSpaceLeft();
FileError inputOutputError();

class CrashFileSystem : public FileSystem {
 public:
  explicit CrashFileSystem(MemoryDisk disk);
  ~CrashFileSystem() override;
  CrashFileSystem(const CrashFileSystem&) = delete;
  CrashFileSystem& operator=(const CrashFileSystem&) = delete;

  const MemoryDisk& disk() const { return memory; }

  // Every call made so far, one line each: what it was and on which name.
  const std::vector<std::string>& calls() const { return callLog; }

  // Call `number`, counted from 0, fails with `error` and does nothing.
  void failCall(size_t number, const FileError& error);

  // Call `number` and every later one fail as an I/O error and do nothing.
  void cutPowerAt(size_t number);

  // The bytes that the disk may hold, in all of its files; a write past
  // them writes what fits and fails for lack of space.
  void limitSpace(size_t bytes) { spaceLimit = bytes; }

  // From now on, `holder`, a process outside the run, holds the lock of the
  // file `name` ("." for the folder), as lockHolder tells.
  void holdLock(const std::string& name, const LockHolder& holder);

  // The random numbers that the run is given, in order, from the first (0):
  // the same for every run, so that a test knows its temporary names.
  static uint64_t nthRandomNumber(uint64_t number);

  // Puts a new file of `bytes` at `name`, as another program of the user's
  // does that copies it beside the name and renames it over: made durable,
  // as that program syncs it, and counted as no call of the run. Nothing
  // once the power is cut, which stops every program; true once placed.
  bool placeByAnotherProcess(const std::string& name, const std::string& bytes);

  // The bytes of every file, just before each call made so far.
  const std::vector<size_t>& bytesUsedBeforeCalls() const { return usedBefore; }

  FileError pinFolder(const std::filesystem::path& folder, File& held) override;
  FileError openForReading(const std::filesystem::path& path, File& file) override;
  FileError openWithoutFollowing(const std::filesystem::path& path, File& file,
                                 FileStatus& status) override;
  FileError openForWriting(const std::filesystem::path& path, File& file) override;
  FileError openForAppending(const std::filesystem::path& path, File& file) override;
  FileError createExclusively(const std::filesystem::path& path, File& file) override;
  FileError createForAppending(const std::filesystem::path& path, File& file) override;
  FileError lockFolder(const std::filesystem::path& folder, File& lock) override;
  FileError lockFile(const std::filesystem::path& path, File& lock) override;
  FileError removeFile(const std::filesystem::path& path) override;
  FileError renameFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FileError renameWithoutReplacing(const std::filesystem::path& from,
                                   const std::filesystem::path& to) override;
  FileError replaceIfStill(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::optional<FileIdentity>& replaced) override;
  FileError syncFolder(const std::filesystem::path& folder) override;
  FileError namesIn(const std::filesystem::path& folder, std::vector<std::string>& names) override;
  std::optional<FileStatus> statusOf(const std::filesystem::path& path) override;
  std::optional<FileStatus> linkStatusOf(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& link) override;
  std::filesystem::perms defaultPermissions() override;
  OwnerId thisUser() override;
  std::optional<std::string> userName(uint64_t user) override;
  uint64_t randomNumber() override;
  LockHolder lockHolder(const FileIdentity& file) override;

 private:
  class MemoryFile;
  enum class Access { kRead, kWrite, kAppend, kLock };

  // Counts the call `what`; a failure when it is to fail, or the power is
  // cut.
  std::optional<FileError> startCall(const std::string& what);

  // The inode that `path` names; kFolderInode for the folder.
  std::optional<InodeNumber> inodeAt(const std::filesystem::path& path) const;
  FileError mayChangeEntry(const std::string& name) const;
  // Opens `path` for `access`; `how` names the call in the record.
  FileError openAs(const std::string& how, const std::filesystem::path& path, Access access,
                   File& file);
  FileError create(const std::filesystem::path& path, Access access, File& file);
  FileError takeLock(InodeNumber number, const std::string& name, File& lock);
  // Why the rename may not go on, given the file at its target, if any.
  using TargetCheck = std::function<FileError(std::optional<InodeNumber>)>;
  FileError rename(const std::string& what, const std::filesystem::path& from,
                   const std::filesystem::path& to, const TargetCheck& refusesTarget);
  FileStatus statusOfInode(InodeNumber number) const;
  std::optional<FileStatus> statusAt(const std::string& call, const std::filesystem::path& path);
  FileError writeAt(InodeNumber number, size_t offset, std::string_view bytes, size_t& written);

  MemoryDisk memory;
  std::vector<std::string> callLog;
  std::vector<size_t> usedBefore;
  std::map<size_t, FileError> failures;
  std::optional<size_t> powerCut;
  std::optional<size_t> spaceLimit;
  std::map<InodeNumber, LockHolder> locked;
  uint64_t randomNumbersGiven = 0;
};

#endif  // HABITATS_TESTS_STORAGE_CRASH_FILE_SYSTEM_H_
