#ifndef HABITATS_STORAGE_FILES_WINDOWS_FILE_SYSTEM_H_
#define HABITATS_STORAGE_FILES_WINDOWS_FILE_SYSTEM_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/files/file_system.h"

// The file system of Windows, through its own calls rather than the C
// runtime's, which opens in text mode, gives every file the inode 0 and
// cannot rename over a name: files always binary, handles never inherited,
// a file's identity its volume and file index, every sync a flush of the
// file, renames written through. A folder cannot be opened to be locked or
// synced: the run's lock is a lock file's, and the write-through rename
// stands in for the folder's sync. A folder is held by a handle that lets no
// one rename or remove it, so that its path names it for as long. Owners and
// access rules are the folder's, inherited, and are left to decide who may
// do what: no folder has the sticky bit, so the access policy keeps nothing
// from the user here.
class WindowsFileSystem : public FileSystem {
 public:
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
  LockHolder lockHolder(const FileIdentity& locked) override;
};

#endif  // HABITATS_STORAGE_FILES_WINDOWS_FILE_SYSTEM_H_
