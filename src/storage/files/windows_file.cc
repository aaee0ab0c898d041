#include "storage/files/windows_file.h"

#include <winioctl.h>

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Windows's own words for `error`, without the line end and the full stop
// that it ends them with.
std::string wordsOf(DWORD error) {
  wchar_t* words = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::wstring wide(words != nullptr ? words : L"", length);
  LocalFree(words);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                           wide.back() == L' ')) {
    wide.pop_back();
  }
  if (wide.empty()) {
    return "Windows error " + std::to_string(error);
  }
  return fs::path(wide).string();
}

int64_t nanosecondsSinceEpoch(const FILETIME& time) {
  // FILETIME counts tenths of microseconds since 1601.
  const int64_t kFrom1601To1970 = 116444736000000000;
  int64_t ticks = (int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return (ticks - kFrom1601To1970) * 100;
}

// Symbolic links and junctions are the file system's links; any other
// reparse point (a cloud file, a deduplicated one) is the file it stands for.
bool isLink(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information) {
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
    return true;
  }
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

FileError::Kind kindOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileError::kMissing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::kExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT:
      return FileError::kPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return FileError::kNoSpace;
    default:
      return FileError::kFailed;
  }
}

FileError failureOf(DWORD error, FileError::Kind kind) { return {kind, wordsOf(error)}; }

FileError lastFailure() {
  DWORD error = GetLastError();
  return failureOf(error, kindOf(error));
}

FileError lastFailure(FileError::Kind kind) { return failureOf(GetLastError(), kind); }

FileError checked(BOOL succeeded) { return succeeded != 0 ? FileError() : lastFailure(); }

std::optional<FileStatus> statusOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  FileStatus status;
  if (isLink(handle, information)) {
    status.kind = FileKind::kLink;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = FileKind::kFolder;
  } else if (GetFileType(handle) == FILE_TYPE_DISK) {
    status.kind = FileKind::kRegular;
  }
  status.identity = {information.dwVolumeSerialNumber,
                     (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  status.size = (int64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  status.modifiedNanoseconds = nanosecondsSinceEpoch(information.ftLastWriteTime);
  status.links = information.nNumberOfLinks;
  using fs::perms;
  status.permissions = perms::owner_read | perms::group_read | perms::others_read;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    status.permissions |= perms::owner_write | perms::group_write | perms::others_write;
  }
  return status;
}

WindowsFile::~WindowsFile() {
  // A failed close here loses nothing: whatever had to be durable was
  // flushed and its close checked by syncAndClose.
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
}

FileError WindowsFile::read(std::string& bytes, size_t size) {
  size_t before = bytes.size();
  bytes.resize(before + size);
  DWORD count = 0;
  auto most = static_cast<DWORD>(std::min<size_t>(size, MAXDWORD));
  if (ReadFile(handle, bytes.data() + before, most, &count, nullptr) == 0 &&
      GetLastError() != ERROR_HANDLE_EOF) {
    FileError failure = lastFailure(FileError::kUnreadable);
    bytes.resize(before);
    return failure;
  }
  bytes.resize(before + count);
  return {};
}

FileError WindowsFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    auto most = static_cast<DWORD>(std::min<size_t>(bytes.size(), MAXDWORD));
    if (WriteFile(handle, bytes.data(), most, &count, nullptr) == 0) {
      return lastFailure();
    }
    bytes.remove_prefix(count);
  }
  return {};
}

FileError WindowsFile::syncData() { return sync(); }

FileError WindowsFile::sync() { return checked(FlushFileBuffers(handle)); }

FileError WindowsFile::close() {
  if (handle == INVALID_HANDLE_VALUE) {
    return {};
  }
  return checked(CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE)));
}

std::optional<FileStatus> WindowsFile::status() { return statusOfHandle(handle); }

FileError WindowsFile::setOwner(const OwnerId& /*owner*/) { return {}; }
FileError WindowsFile::setGroup(const OwnerId& /*owner*/) { return {}; }

FileError WindowsFile::setPermissions(fs::perms /*permissions*/) { return {}; }

FileError WindowsFile::readAccessAcl(std::string& /*acl*/) { return {}; }
FileError WindowsFile::setAccessAcl(std::string_view acl) {
  return acl.empty() ? FileError() : foundThat(FileError::kFailed, FileError::kAclNotCopied);
}

FileError WindowsFile::reserveSpace(size_t size) {
  FILE_ALLOCATION_INFO allocation = {};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (size == 0 ||
      SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != 0) {
    return {};
  }
  DWORD error = GetLastError();
  return kindOf(error) == FileError::kNoSpace ? failureOf(error, FileError::kNoSpace) : FileError();
}

FileError WindowsFile::truncate(size_t size) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return checked(SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end));
}

FileError WindowsFile::rewind() {
  LARGE_INTEGER start = {};
  return checked(SetFilePointerEx(handle, start, nullptr, FILE_BEGIN));
}

// LockFileEx's locks are mandatory: one on the file's bytes would fail
// the program's own writes through its other handles, a rewrite in place
// among them. So the lock is of one byte far past the end of any
// register, which no read or write reaches, and which another run's lock
// of the same file, by any of its names, finds taken.
FileError WindowsFile::lock() {
  OVERLAPPED farByte = {};
  farByte.Offset = MAXDWORD - 1;
  farByte.OffsetHigh = MAXDWORD >> 1;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &farByte) ==
      0) {
    return GetLastError() == ERROR_LOCK_VIOLATION ? inUse() : lastFailure();
  }
  return {};
}
