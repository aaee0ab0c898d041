#ifndef HABITATS_STORAGE_FILES_WINDOWS_FILE_H_
#define HABITATS_STORAGE_FILES_WINDOWS_FILE_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/files/file_error.h"
#include "storage/files/file_status.h"
#include "storage/files/file_system.h"

// After the file system's header, whose OpenFile is a function of Windows'.
#include <windows.h>

// The open files of Windows and the errors of its calls, which
// WindowsFileSystem opens and reports. Only the platform's sources include
// this header.

// The kind of error that the system's `error` is.
FileError::Kind kindOf(DWORD error);

// The error of the system's `error`, of `kind`, in Windows's own words.
FileError failureOf(DWORD error, FileError::Kind kind);

// The error of the last call that failed, of the kind that it tells, or of
// `kind`.
FileError lastFailure();
FileError lastFailure(FileError::Kind kind);

// No error where a call `succeeded`, else the last call's.
FileError checked(BOOL succeeded);

// The status of the file open at `handle`; none where it cannot be read.
std::optional<FileStatus> statusOfHandle(HANDLE handle);

// An open handle, closed when destroyed.
class WindowsFile final : public OpenFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle(handle) {}
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;
  ~WindowsFile() override;

  FileError read(std::string& bytes, size_t size) override;
  FileError write(std::string_view bytes) override;
  // Windows has one flush, of the data and the metadata both.
  FileError syncData() override;
  FileError sync() override;
  FileError close() override;
  std::optional<FileStatus> status() override;
  // A new file takes its owner and its access rules from its folder.
  FileError setOwner(const OwnerId& owner) override;
  FileError setGroup(const OwnerId& owner) override;
  // Access rules too come from the folder. The read-only attribute is left
  // alone: it would keep the program from removing or replacing the file.
  FileError setPermissions(std::filesystem::perms permissions) override;
  // A new file takes the inheritable entries of its folder's ACL, which is
  // Windows' own rule for who may use it; the old file's ACL is not copied,
  // so every file is told to have none, and none is all it can be given.
  FileError readAccessAcl(std::string& acl) override;
  FileError setAccessAcl(std::string_view acl) override;
  // Allocates the space without moving the file's end; a file system that
  // cannot reserve space is left to fail at the write.
  FileError reserveSpace(size_t size) override;
  FileError truncate(size_t size) override;
  FileError rewind() override;
  // A lock that another run's lock of the same file, by any of its names,
  // finds taken.
  FileError lock() override;

 private:
  HANDLE handle;
};

#endif  // HABITATS_STORAGE_FILES_WINDOWS_FILE_H_
