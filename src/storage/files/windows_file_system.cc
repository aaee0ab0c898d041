#include "storage/files/windows_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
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

// An open handle, closed when destroyed.
class WindowsFile final : public OpenFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle(handle) {}
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  ~WindowsFile() override {
    // A failed close here loses nothing: whatever had to be durable was
    // flushed and its close checked by syncAndClose.
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }

  FileError read(std::string& bytes, size_t size) override {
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

  FileError write(std::string_view bytes) override {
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

  // Windows has one flush, of the data and the metadata both.
  FileError syncData() override { return sync(); }

  FileError sync() override { return checked(FlushFileBuffers(handle)); }

  FileError close() override {
    if (handle == INVALID_HANDLE_VALUE) {
      return {};
    }
    return checked(CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE)));
  }

  std::optional<FileStatus> status() override { return statusOfHandle(handle); }

  // A new file takes its owner and its access rules from its folder.
  FileError setOwner(const OwnerId& /*owner*/) override { return {}; }
  FileError setGroup(const OwnerId& /*owner*/) override { return {}; }

  // Access rules too come from the folder. The read-only attribute is left
  // alone: it would keep the program from removing or replacing the file.
  FileError setPermissions(fs::perms /*permissions*/) override { return {}; }

  // A new file takes the inheritable entries of its folder's ACL, which is
  // Windows' own rule for who may use it; the old file's ACL is not copied,
  // so every file is told to have none, and none is all it can be given.
  FileError readAccessAcl(std::string& /*acl*/) override { return {}; }
  FileError setAccessAcl(std::string_view acl) override {
    return acl.empty() ? FileError() : FileError{FileError::kFailed, "no ACL is copied on Windows"};
  }

  // Allocates the space without moving the file's end; a file system that
  // cannot reserve space is left to fail at the write.
  FileError reserveSpace(size_t size) override {
    FILE_ALLOCATION_INFO allocation = {};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (size == 0 || SetFileInformationByHandle(handle, FileAllocationInfo, &allocation,
                                                sizeof allocation) != 0) {
      return {};
    }
    DWORD error = GetLastError();
    return kindOf(error) == FileError::kNoSpace ? failureOf(error, FileError::kNoSpace)
                                                : FileError();
  }

  FileError truncate(size_t size) override {
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return checked(SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end));
  }

  FileError rewind() override {
    LARGE_INTEGER start = {};
    return checked(SetFilePointerEx(handle, start, nullptr, FILE_BEGIN));
  }

  // LockFileEx's locks are mandatory: one on the file's bytes would fail
  // the program's own writes through its other handles, a rewrite in place
  // among them. So the lock is of one byte far past the end of any
  // register, which no read or write reaches, and which another run's lock
  // of the same file, by any of its names, finds taken.
  FileError lock() override {
    OVERLAPPED farByte = {};
    farByte.Offset = MAXDWORD - 1;
    farByte.OffsetHigh = MAXDWORD >> 1;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &farByte) == 0) {
      return GetLastError() == ERROR_LOCK_VIOLATION ? inUse() : lastFailure();
    }
    return {};
  }

 private:
  HANDLE handle;
};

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
    return {FileError::kNotRegularFile, "is a folder"};
  }
  return notRegularFile();
}

// Keeps `file`, just opened, only where it is a regular file, not a link:
// a link gives kNotRegularFile. `status` is its status.
FileError keepRegular(File& file, FileStatus& status) {
  std::optional<FileStatus> found = file->status();
  if (found && found->kind == FileKind::kLink) {
    file.reset();
    return {FileError::kNotRegularFile, "a link is not followed"};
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
  return {FileError::kFailed, "a folder cannot be locked on Windows"};
}

FileError WindowsFileSystem::lockFile(const fs::path& path, File& lock) {
  File opened;
  FileStatus status;
  FileError failure = openRegularItself(path, kReadAccess, opened, status);
  if (failure.kind == FileError::kNotRegularFile) {
    return {FileError::kFailed,
            "a link or other non-file at " + path.filename().string() + " is not followed"};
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
  holder.unknownBecause = "this system does not say who holds a lock";
  return holder;
}

FileSystem& platformFileSystem() {
  static WindowsFileSystem files;
  return files;
}
