#ifndef HABITATS_STORAGE_FILES_POSIX_FILE_H_
#define HABITATS_STORAGE_FILES_POSIX_FILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/files/file_error.h"
#include "storage/files/file_status.h"
#include "storage/files/file_system.h"

// The open files of a POSIX system and the errors of its calls, which
// PosixFileSystem opens and reports. Only the platform's sources include
// this header.

// The error of the system's `error` (an errno value), of the kind that the
// value tells, or of `kind`.
FileError failureOf(int error);
FileError failureOf(int error, FileError::Kind kind);

// The error of the last call that failed, as errno tells it.
FileError lastFailure();

// No error where a call's `result` is 0, else errno's.
FileError checked(int result);

// The status that stat(2) gave, in the terms of a file system.
FileStatus statusFrom(const struct stat& status);

// An open file descriptor, closed when destroyed.
class PosixFile : public OpenFile {
 public:
  explicit PosixFile(int fd) : fd(fd) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override;

  FileError read(std::string& bytes, size_t size) override;
  FileError write(std::string_view bytes) override;
  FileError syncData() override;
  FileError sync() override;
  FileError close() override;
  std::optional<FileStatus> status() override;
  FileError setOwner(const OwnerId& owner) override;
  FileError setGroup(const OwnerId& owner) override;
  FileError readAccessAcl(std::string& acl) override;
  FileError setAccessAcl(std::string_view acl) override;
  FileError setPermissions(std::filesystem::perms permissions) override;
  FileError reserveSpace(size_t size) override;
  FileError truncate(size_t size) override;
  FileError rewind() override;
  // An flock(2) lock, which belongs to the file itself and not to a name,
  // so that two names of one file (hard links) share it.
  FileError lock() override;

 private:
  FileError closeDescriptor();

  int fd;
};

#endif  // HABITATS_STORAGE_FILES_POSIX_FILE_H_
