#ifndef HABITATS_STORAGE_FILES_POSIX_FILE_SYSTEM_H_
#define HABITATS_STORAGE_FILES_POSIX_FILE_SYSTEM_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/files/file_system.h"

// The file system of a POSIX system, Linux's calls where it has better ones:
// each call checked, each failure carrying the system's reason. The only
// storage code that sees system types, mode bits or errno values.
class PosixFileSystem : public FileSystem {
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

 private:
  // The descriptors of the folders held, by their paths as given.
  std::map<std::string, int> heldFolders;
};

#endif  // HABITATS_STORAGE_FILES_POSIX_FILE_SYSTEM_H_
