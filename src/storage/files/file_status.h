#ifndef HABITATS_STORAGE_FILES_FILE_STATUS_H_
#define HABITATS_STORAGE_FILES_FILE_STATUS_H_

#include <cstdint>
#include <filesystem>

// What the file system tells of a file, a folder or a link: the facts that
// storage's access rules are decided on, and nothing that decides them.

enum class FileKind { kRegular, kFolder, kLink, kOther };

// What tells one file from every other, whatever its names.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The owner of a file, its user and group as the file system numbers them:
// compared by the access rules, and given by one file to another.
struct OwnerId {
  uint64_t user = 0;
  uint64_t group = 0;
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  FileIdentity identity;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;  // the time of the last change, since the epoch
  uint64_t links = 1;               // the names that the file has
  OwnerId ownerId;
  std::filesystem::perms permissions = std::filesystem::perms::none;  // the sticky bit too
};

#endif  // HABITATS_STORAGE_FILES_FILE_STATUS_H_
