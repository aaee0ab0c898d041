#include "storage/files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/files/posix_file.h"
#include "storage/files/proc_locks.h"

namespace fs = std::filesystem;

namespace {

// No descriptor of storage's may outlive the program into one it starts, and
// none may make a terminal the program's controlling one.
const int kOpenFlags = O_CLOEXEC | O_NOCTTY;

// A name as the *at calls take it: the descriptor of the held folder that
// holds it, else of the working folder, and the name from there.
struct NameAt {
  int folder = AT_FDCWD;
  std::string name;
};

std::string folderKey(const fs::path& folder) { return folder.lexically_normal().string(); }

// `path` in the held folder that it names or that holds it, if there is
// one: found there, whatever its folder's path names now.
NameAt nameAt(const std::map<std::string, int>& held, const fs::path& path) {
  if (auto folder = held.find(folderKey(path)); folder != held.end()) {
    return {folder->second, "."};
  }
  if (auto folder = held.find(folderKey(folderOf(path))); folder != held.end()) {
    return {folder->second, path.filename().string()};
  }
  return {AT_FDCWD, path.string()};
}

// What `at` names, the name itself with AT_SYMLINK_NOFOLLOW in `flags`.
std::optional<FileStatus> statusAt(const NameAt& at, int flags) {
  struct stat status;
  if (at.name.empty() || ::fstatat(at.folder, at.name.c_str(), &status, flags) != 0) {
    return std::nullopt;
  }
  return statusFrom(status);
}

// Opens `path`; -1, with errno set, on failure. A file that storage makes
// is its user's alone until it is given its final owner and mode, before it
// holds a byte.
int openDescriptor(const NameAt& at, int flags) {
  return ::openat(at.folder, at.name.c_str(), flags | kOpenFlags, S_IRUSR | S_IWUSR);
}

FileError openInto(const NameAt& at, int flags, File& file) {
  int fd = openDescriptor(at, flags);
  if (fd < 0) {
    return lastFailure();
  }
  file = std::make_unique<PosixFile>(fd);
  return {};
}

// Opens `path` and takes its lock, for this process alone; kInUse when
// another process holds it. `lock` is left as it was on failure; a link
// that is not followed gives ELOOP in `error`.
FileError openAndLock(const NameAt& at, int flags, File& lock, int& error) {
  int fd = openDescriptor(at, flags);
  if (fd < 0) {
    error = errno;
    return failureOf(error);
  }
  auto opened = std::make_unique<PosixFile>(fd);
  FileError failure = opened->lock();
  if (!failure.failed()) {
    lock = std::move(opened);
  }
  return failure;
}

// Opens the regular file `at` itself, never through a link, with `flags`.
// Its kind is checked before the open, since opening a device can itself act
// on it, and again on what was opened, in case the name changed in between;
// non-blocking, in case it was swapped for a FIFO.
FileError openRegular(const NameAt& at, int flags, File& file) {
  struct stat named;
  if (::fstatat(at.folder, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return lastFailure();
  }
  if (S_ISLNK(named.st_mode)) {
    return linkNotFollowed();
  }
  if (!S_ISREG(named.st_mode)) {
    return notRegularFile();
  }
  int fd = openDescriptor(at, flags | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return errno == ELOOP ? linkNotFollowed() : lastFailure();
  }
  File opened = std::make_unique<PosixFile>(fd);
  std::optional<FileStatus> status = opened->status();
  if (!status || status->kind != FileKind::kRegular) {
    return notRegularFile();
  }
  file = std::move(opened);
  return {};
}

bool isRegularOpen(const File& file) {
  std::optional<FileStatus> status = file->status();
  return status && status->kind == FileKind::kRegular;
}

// A folder held open, which names in it are found relative to until it is
// destroyed; where the folder was held already, it leaves that hold alone.
class HeldFolder : public PosixFile {
 public:
  HeldFolder(int fd, std::map<std::string, int>& held, std::string key)
      : PosixFile(fd), held(held), key(std::move(key)) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() override {
    if (!key.empty()) {
      held.erase(key);
    }
  }

 private:
  std::map<std::string, int>& held;
  std::string key;  // empty where another hold registered the folder
};

}  // namespace

FileError PosixFileSystem::pinFolder(const fs::path& folder, File& held) {
  // Its path followed once, links and all, as the shell would.
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return lastFailure();
  }
  std::string key = folderKey(folder);
  bool first = heldFolders.emplace(key, fd).second;
  held = std::make_unique<HeldFolder>(fd, heldFolders, first ? key : std::string());
  return {};
}

FileError PosixFileSystem::openForReading(const fs::path& path, File& file) {
  NameAt at = nameAt(heldFolders, path);
  // Checked before the open, since opening a device can itself act on it.
  struct stat status;
  if (::fstatat(at.folder, at.name.c_str(), &status, 0) != 0) {
    return failureOf(errno, errno == ENOENT ? FileError::kMissing : FileError::kUnreadable);
  }
  if (!S_ISREG(status.st_mode)) {
    return notRegularFile();
  }
  // Non-blocking, in case the file was swapped for a FIFO since the check.
  FileError opened = openInto(at, O_RDONLY | O_NONBLOCK, file);
  if (opened.failed()) {
    opened.kind = FileError::kUnreadable;
    return opened;
  }
  if (!isRegularOpen(file)) {
    file.reset();
    return notRegularFile();
  }
  return {};
}

FileError PosixFileSystem::openWithoutFollowing(const fs::path& path, File& file,
                                                FileStatus& status) {
  FileError opened = openRegular(nameAt(heldFolders, path), O_RDONLY, file);
  if (opened.kind == FileError::kPermission || opened.kind == FileError::kFailed) {
    opened.kind = FileError::kUnreadable;
  }
  if (!opened.failed()) {
    std::optional<FileStatus> found = file->status();
    if (!found) {
      file.reset();
      return lostTrack();
    }
    status = *found;
  }
  return opened;
}

FileError PosixFileSystem::openForWriting(const fs::path& path, File& file) {
  return openRegular(nameAt(heldFolders, path), O_WRONLY, file);
}

FileError PosixFileSystem::openForAppending(const fs::path& path, File& file) {
  return openInto(nameAt(heldFolders, path), O_WRONLY | O_APPEND | O_NOFOLLOW, file);
}

FileError PosixFileSystem::createExclusively(const fs::path& path, File& file) {
  return openInto(nameAt(heldFolders, path), O_WRONLY | O_CREAT | O_EXCL, file);
}

FileError PosixFileSystem::createForAppending(const fs::path& path, File& file) {
  return openInto(nameAt(heldFolders, path), O_WRONLY | O_CREAT | O_EXCL | O_APPEND, file);
}

FileError PosixFileSystem::lockFolder(const fs::path& folder, File& lock) {
  int error = 0;
  return openAndLock(nameAt(heldFolders, folder), O_RDONLY | O_DIRECTORY, lock, error);
}

FileError PosixFileSystem::lockFile(const fs::path& path, File& lock) {
  int error = 0;
  FileError locked =
      openAndLock(nameAt(heldFolders, path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, lock, error);
  if (error == ELOOP) {
    return foundThat(FileError::kFailed, FileError::kLinkAtNotFollowed, path.filename().string());
  }
  return locked;
}

FileError PosixFileSystem::removeFile(const fs::path& path) {
  NameAt at = nameAt(heldFolders, path);
  return checked(::unlinkat(at.folder, at.name.c_str(), 0));
}

FileError PosixFileSystem::renameFile(const fs::path& from, const fs::path& to) {
  NameAt source = nameAt(heldFolders, from);
  NameAt target = nameAt(heldFolders, to);
  return checked(
      ::renameat(source.folder, source.name.c_str(), target.folder, target.name.c_str()));
}

FileError PosixFileSystem::renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  NameAt source = nameAt(heldFolders, from);
  NameAt target = nameAt(heldFolders, to);
  if (::renameat2(source.folder, source.name.c_str(), target.folder, target.name.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return lastFailure();
  }
  // A file system that cannot rename without replacing: a second name made
  // with link(2), which never replaces either, then the first one removed.
  if (::linkat(source.folder, source.name.c_str(), target.folder, target.name.c_str(), 0) != 0) {
    return lastFailure();
  }
  return checked(::unlinkat(source.folder, source.name.c_str(), 0));
}

namespace {

// Whether `at` names the file `expected` itself, not through a link.
bool namesFile(const NameAt& at, const FileIdentity& expected) {
  std::optional<FileStatus> status = statusAt(at, AT_SYMLINK_NOFOLLOW);
  return status && status->identity == expected;
}

int exchange(const NameAt& a, const NameAt& b) {
  return ::renameat2(a.folder, a.name.c_str(), b.folder, b.name.c_str(), RENAME_EXCHANGE);
}

}  // namespace

// The name is checked, then exchanged with the new file, and what came out
// is checked again: another file that took the name in between gets it back
// at once, so that only the file expected is ever removed. A file system
// without exchange (EINVAL) is renamed over right after the check, which is
// the closest that it allows.
FileError PosixFileSystem::replaceIfStill(const fs::path& from, const fs::path& to,
                                          const std::optional<FileIdentity>& replaced) {
  NameAt source = nameAt(heldFolders, from);
  NameAt target = nameAt(heldFolders, to);
  if (!statusAt(target, AT_SYMLINK_NOFOLLOW)) {
    if (errno != ENOENT) {
      return lastFailure();
    }
    FileError renamed = renameWithoutReplacing(from, to);
    return renamed.kind == FileError::kExists ? otherFileAtName(!replaced) : renamed;
  }
  if (!replaced || !namesFile(target, *replaced)) {
    return otherFileAtName(!replaced);
  }
  if (exchange(source, target) != 0) {
    return errno == EINVAL ? renameFile(from, to) : lastFailure();
  }
  if (!namesFile(source, *replaced)) {
    // Whatever the exchange back does, the name had another file.
    static_cast<void>(exchange(source, target));
    return otherFileAtName(false);
  }
  // The file replaced, now at the temporary name; one left there is removed
  // as a leftover by the next run.
  static_cast<void>(::unlinkat(source.folder, source.name.c_str(), 0));
  return {};
}

FileError PosixFileSystem::syncFolder(const fs::path& folder) {
  File opened;
  FileError failure = openInto(nameAt(heldFolders, folder), O_RDONLY | O_DIRECTORY, opened);
  if (failure.failed()) {
    failure.kind = FileError::kUnreadable;
    return failure;
  }
  return syncAndClose(std::move(opened));
}

FileError PosixFileSystem::namesIn(const fs::path& folder, std::vector<std::string>& names) {
  int fd = openDescriptor(nameAt(heldFolders, folder), O_RDONLY | O_DIRECTORY);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    FileError failure = lastFailure();
    if (fd >= 0) {
      ::close(fd);
    }
    return failure;
  }
  errno = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  int error = errno;
  ::closedir(listing);
  return error == 0 ? FileError() : failureOf(error);
}

std::optional<FileStatus> PosixFileSystem::statusOf(const fs::path& path) {
  return statusAt(nameAt(heldFolders, path), 0);
}

std::optional<FileStatus> PosixFileSystem::linkStatusOf(const fs::path& path) {
  return statusAt(nameAt(heldFolders, path), AT_SYMLINK_NOFOLLOW);
}

std::optional<fs::path> PosixFileSystem::linkTarget(const fs::path& link) {
  NameAt at = nameAt(heldFolders, link);
  std::string target(PATH_MAX, '\0');
  ssize_t size = ::readlinkat(at.folder, at.name.c_str(), target.data(), target.size());
  if (size < 0 || static_cast<size_t>(size) == target.size()) {
    return std::nullopt;
  }
  target.resize(static_cast<size_t>(size));
  return target;
}

fs::perms PosixFileSystem::defaultPermissions() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<fs::perms>(0666 & ~mask);
}

OwnerId PosixFileSystem::thisUser() {
  // The group left as it is.
  return {::geteuid(), static_cast<gid_t>(-1)};
}

std::optional<std::string> PosixFileSystem::userName(uint64_t user) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16 << 10);
  if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

uint64_t PosixFileSystem::randomNumber() {
  std::random_device device;
  return (uint64_t{device()} << 32) | device();
}

LockHolder PosixFileSystem::lockHolder(const FileIdentity& locked) {
  return flockHolderOf(locked.device, locked.inode);
}

FileSystem& platformFileSystem() {
  static PosixFileSystem files;
  // A write beyond the file size limit fails with EFBIG, which is kNoSpace,
  // as a full disk does, rather than killing the process in the middle of a
  // save; SIGXFSZ is ignored, for the whole process, before the first write.
  ::signal(SIGXFSZ, SIG_IGN);
  return files;
}
