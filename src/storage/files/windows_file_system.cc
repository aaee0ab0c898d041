#include "storage/files/windows_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "storage/files/windows_file.h"

namespace fs = std::filesystem;

namespace {

// `path` as the system's calls take it: as it is while its full form fits
// in MAX_PATH, with its null, else that full form with the \\?\ prefix, which
// no such limit binds, so that a deep folder serves even where Windows has
// long paths off. The full form is made here, since the prefix turns off
// the system's own handling of "." and "..".
std::wstring systemPath(const fs::path& path) {
  const std::wstring& given = path.native();
  DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size <= MAX_PATH || given.starts_with(L"\\\\?\\")) {
    return given;
  }
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(given.c_str(), size, full.data(), nullptr));
  if (full.starts_with(L"\\\\")) {
    // A share's path, \\server\share\..., is \\?\UNC\server\share\....
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// Other processes may read, write, rename and remove a file that the program
// holds open, as they may elsewhere.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened to be examined.
HANDLE openHandle(const fs::path& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(systemPath(path).c_str(), access, kShareAll, nullptr, disposition,
                     flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opens `path` into `file`; the handle is never inherited by a program that
// this one starts.
FileError openInto(const fs::path& path, DWORD access, DWORD disposition, DWORD flags, File& file) {
  HANDLE handle = openHandle(path, access, disposition, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    return lastFailure();
  }
  file = std::make_unique<WindowsFile>(handle);
  return {};
}

std::optional<FileStatus> statusWith(const fs::path& path, DWORD flags) {
  if (path.empty()) {
    return std::nullopt;
  }
  HANDLE handle = openHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::optional<FileStatus> status = statusOfHandle(handle);
  CloseHandle(handle);
  return status;
}

const DWORD kReadAccess = GENERIC_READ;
const DWORD kWriteAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;

// Why a file of `kind`, or of none that can be told, is no regular file,
// in Windows's words: "regular file" is a term of POSIX systems alone.
FileError notRegular(std::optional<FileKind> kind) {
  if (kind == FileKind::kFolder) {
    return foundThat(FileError::kNotRegularFile, FileError::kIsFolder);
  }
  return notRegularFile();
}

// Keeps `file`, just opened, only where it is a regular file, not a link:
// a link gives kNotRegularFile. `status` is its status.
FileError keepRegular(File& file, FileStatus& status) {
  std::optional<FileStatus> found = file->status();
  if (found && found->kind == FileKind::kLink) {
    file.reset();
    return linkNotFollowed();
  }
  if (!found || found->kind != FileKind::kRegular) {
    file.reset();
    return notRegular(found ? std::optional(found->kind) : std::nullopt);
  }
  status = *found;
  return {};
}

// Opens the file `path` itself, never through a link, for `access`: a link
// gives kNotRegularFile. A failure to open is kMissing or kUnreadable.
FileError openRegularItself(const fs::path& path, DWORD access, File& file, FileStatus& status) {
  FileError opened = openInto(path, access, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, file);
  if (opened.failed()) {
    if (opened.kind != FileError::kMissing) {
      opened.kind = FileError::kUnreadable;
    }
    return opened;
  }
  return keepRegular(file, status);
}

// The layout of FSCTL_GET_REPARSE_POINT's answer for a symbolic link or a
// junction, which mingw's headers leave to the driver kit.
struct ReparseData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteNameOffset;
  USHORT substituteNameLength;
  USHORT printNameOffset;
  USHORT printNameLength;
};

// The name that a link's reparse data holds, from `offset`, of `length`
// bytes, in its path buffer at `names`.
std::wstring nameIn(const char* names, USHORT offset, USHORT length) {
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), names + offset, length);
  return name;
}

}  // namespace

// Windows finds a name by its path alone; but a folder held open without
// leave to be deleted cannot be renamed or removed meanwhile, so that its
// path names it for as long as it is held.
FileError WindowsFileSystem::pinFolder(const fs::path& folder, File& held) {
  HANDLE handle = CreateFileW(systemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return lastFailure();
  }
  held = std::make_unique<WindowsFile>(handle);
  return {};
}

FileError WindowsFileSystem::openForReading(const fs::path& path, File& file) {
  std::optional<FileStatus> status = statusOf(path);
  if (!status) {
    DWORD error = GetLastError();
    return failureOf(
        error, kindOf(error) == FileError::kMissing ? FileError::kMissing : FileError::kUnreadable);
  }
  if (status->kind != FileKind::kRegular) {
    return notRegular(status->kind);
  }
  FileError opened = openInto(path, kReadAccess, OPEN_EXISTING, 0, file);
  if (opened.failed()) {
    opened.kind = FileError::kUnreadable;
    return opened;
  }
  std::optional<FileStatus> now = file->status();
  if (!now || now->kind != FileKind::kRegular) {
    file.reset();
    return notRegular(now ? std::optional(now->kind) : std::nullopt);
  }
  return {};
}

FileError WindowsFileSystem::openWithoutFollowing(const fs::path& path, File& file,
                                                  FileStatus& status) {
  return openRegularItself(path, kReadAccess, file, status);
}

FileError WindowsFileSystem::openForWriting(const fs::path& path, File& file) {
  FileError opened =
      openInto(path, kWriteAccess, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, file);
  FileStatus status;
  return opened.failed() ? opened : keepRegular(file, status);
}

FileError WindowsFileSystem::openForAppending(const fs::path& path, File& file) {
  FileStatus status;
  FileError opened =
      openRegularItself(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, file, status);
  if (opened.kind == FileError::kUnreadable) {
    opened.kind = FileError::kFailed;
  }
  return opened;
}

FileError WindowsFileSystem::createExclusively(const fs::path& path, File& file) {
  // CREATE_NEW fails on any name taken, a link that leads nowhere included.
  return openInto(path, kWriteAccess | FILE_WRITE_ATTRIBUTES, CREATE_NEW,
                  FILE_FLAG_OPEN_REPARSE_POINT, file);
}

FileError WindowsFileSystem::createForAppending(const fs::path& path, File& file) {
  return openInto(path,
                  FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                  CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, file);
}

FileError WindowsFileSystem::lockFolder(const fs::path& /*folder*/, File& /*lock*/) {
  return foundThat(FileError::kFailed, FileError::kFolderNotLockable);
}

FileError WindowsFileSystem::lockFile(const fs::path& path, File& lock) {
  File opened;
  FileStatus status;
  FileError failure = openRegularItself(path, kReadAccess, opened, status);
  if (failure.kind == FileError::kNotRegularFile) {
    return foundThat(FileError::kFailed, FileError::kNonFileAtNotFollowed,
                     path.filename().string());
  }
  if (failure.failed()) {
    return failure;
  }
  // Closing the handle gives the lock up. The byte locked lies within the
  // whole range that earlier versions locked, so each finds the other's.
  failure = opened->lock();
  if (!failure.failed()) {
    lock = std::move(opened);
  }
  return failure;
}

FileError WindowsFileSystem::removeFile(const fs::path& path) {
  return checked(DeleteFileW(systemPath(path).c_str()));
}

FileError WindowsFileSystem::renameFile(const fs::path& from, const fs::path& to) {
  return checked(MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

FileError WindowsFileSystem::renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  return checked(
      MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_WRITE_THROUGH));
}

// Windows cannot exchange two names, nor rename over a name only while it
// gives one file: the file at `to` is checked right before a rename over it,
// which leaves a moment in which another file could take the name. Where
// none is expected, the rename replaces nothing, which is exact.
FileError WindowsFileSystem::replaceIfStill(const fs::path& from, const fs::path& to,
                                            const std::optional<FileIdentity>& replaced) {
  std::optional<FileStatus> now = linkStatusOf(to);
  if (!now) {
    FileError renamed = renameWithoutReplacing(from, to);
    return renamed.kind == FileError::kExists ? otherFileAtName(!replaced) : renamed;
  }
  if (!replaced || now->identity != *replaced) {
    return otherFileAtName(!replaced);
  }
  return renameFile(from, to);
}

// A folder cannot be flushed: every rename is written through instead.
FileError WindowsFileSystem::syncFolder(const fs::path& /*folder*/) { return {}; }

FileError WindowsFileSystem::namesIn(const fs::path& folder, std::vector<std::string>& names) {
  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW(systemPath(folder / "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) {
    return lastFailure();
  }
  do {
    std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(fs::path(name).string());
    }
  } while (FindNextFileW(listing, &entry) != 0);
  DWORD error = GetLastError();
  FindClose(listing);
  return error == ERROR_NO_MORE_FILES ? FileError() : failureOf(error, kindOf(error));
}

std::optional<FileStatus> WindowsFileSystem::statusOf(const fs::path& path) {
  return statusWith(path, 0);
}

std::optional<FileStatus> WindowsFileSystem::linkStatusOf(const fs::path& path) {
  return statusWith(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<fs::path> WindowsFileSystem::linkTarget(const fs::path& link) {
  HANDLE handle =
      openHandle(link, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  alignas(ULONG) char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD size = 0;
  BOOL read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer,
                              &size, nullptr);
  CloseHandle(handle);
  ReparseData data;
  if (read == 0 || size < sizeof data) {
    return std::nullopt;
  }
  std::memcpy(&data, buffer, sizeof data);
  // A symbolic link has its flags before the names, a junction none; a
  // relative target is relative to the link's folder either way.
  size_t names = sizeof data;
  if (data.tag == IO_REPARSE_TAG_SYMLINK) {
    names += sizeof(ULONG);
  } else if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;
  }
  if (names + data.printNameOffset + data.printNameLength > size ||
      names + data.substituteNameOffset + data.substituteNameLength > size) {
    return std::nullopt;
  }
  std::wstring target = nameIn(buffer + names, data.printNameOffset, data.printNameLength);
  if (target.empty()) {
    // The NT form, \??\C:\..., of an absolute target.
    target = nameIn(buffer + names, data.substituteNameOffset, data.substituteNameLength);
    if (target.starts_with(L"\\??\\")) {
      target.erase(0, 4);
    }
  }
  return fs::path(target);
}

fs::perms WindowsFileSystem::defaultPermissions() {
  using fs::perms;
  return perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
         perms::others_read | perms::others_write;
}

// Owners and access rules are inherited from the folder; nothing is given.
// Every status shows this same owner, so that every file is this user's to
// the access policy, which leaves the folder's rules to decide.
OwnerId WindowsFileSystem::thisUser() { return {}; }

// Every file is this user's to the access policy, which so never names a
// user.
std::optional<std::string> WindowsFileSystem::userName(uint64_t /*user*/) { return std::nullopt; }

uint64_t WindowsFileSystem::randomNumber() {
  std::random_device device;
  return (uint64_t{device()} << 32) | device();
}

// LockFileEx's locks name no holder that another process can ask for.
LockHolder WindowsFileSystem::lockHolder(const FileIdentity& /*locked*/) {
  LockHolder holder;
  holder.unknownBecause = FileError::kHolderNotTold;
  return holder;
}

FileSystem& platformFileSystem() {
  static WindowsFileSystem files;
  return files;
}
