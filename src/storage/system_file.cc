#include "storage/system_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

namespace fs = std::filesystem;

namespace {

// No descriptor of storage's may outlive the program into one it starts, and
// none may make a terminal the program's controlling one.
const int kOpenFlags = O_CLOEXEC | O_NOCTTY;

FileError lastFailure(FileError::Kind kind = FileError::kFailed) {
  return systemFailure(errno, kind);
}

// A file that storage makes is its user's alone until it is given its final
// owner and mode, before it holds a byte.
FileError openInto(const fs::path& path, int flags, Descriptor& file) {
  int fd = ::open(path.c_str(), flags | kOpenFlags, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    return lastFailure();
  }
  file = Descriptor(fd);
  return {};
}

// Opens `path` and takes its lock, for this process alone; kInUse when
// another process holds it. `lock` is left as it was on failure.
FileError openAndLock(const fs::path& path, int flags, Descriptor& lock) {
  Descriptor opened;
  FileError failure = openInto(path, flags, opened);
  if (failure.failed()) {
    return failure;
  }
  if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? inUse() : lastFailure();
  }
  lock = std::move(opened);
  return {};
}

}  // namespace

Descriptor::Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());  // the descriptor replaced had nothing unsynced to lose
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  // A failed close here loses nothing: whatever had to be durable was synced
  // and its close checked by syncAndClose.
  static_cast<void>(close());
}

FileError Descriptor::close() {
  if (fd < 0) {
    return {};
  }
  int closed = ::close(std::exchange(fd, -1));
  return closed == 0 ? FileError() : lastFailure();
}

namespace {

// The kernel's rule for protected symlinks: a link in a sticky folder that
// others may write is followed only by its owner or the folder's.
bool mayFollow(const struct stat& link, const fs::path& folder) {
  std::optional<struct stat> status = statusOf(folder);
  if (!status || (status->st_mode & S_ISVTX) == 0 || (status->st_mode & S_IWOTH) == 0) {
    return true;
  }
  return link.st_uid == ::geteuid() || link.st_uid == status->st_uid;
}

// Where the link `link` points, relative to the folder of the link; nothing
// when it cannot be read.
std::optional<fs::path> linkTarget(const fs::path& link) {
  std::error_code error;
  fs::path next = fs::read_symlink(link, error);
  if (error) {
    return std::nullopt;
  }
  return next.is_absolute() ? next : link.parent_path() / next;
}

// Past this many links, a chain is taken for a loop, as the kernel does.
const int kMostLinks = 40;

// Calls `visit` with each name of the chain that starts at `path` and with
// what lstat says of it, link after link, until `visit` returns false or a
// name is no link; returns the last name reached, which may not exist.
fs::path walkLinks(const fs::path& path,
                   const std::function<bool(const fs::path&, const struct stat&)>& visit) {
  fs::path hop = path;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    std::optional<struct stat> link = linkStatusOf(hop);
    if (!link || !visit(hop, *link) || !S_ISLNK(link->st_mode)) {
      break;
    }
    std::optional<fs::path> next = linkTarget(hop);
    if (!next) {
      break;
    }
    hop = *next;
  }
  return hop;
}

}  // namespace

FileError followLinks(const fs::path& path, fs::path& target) {
  FileError refused;
  target = walkLinks(path, [&refused](const fs::path& hop, const struct stat& link) {
    if (S_ISLNK(link.st_mode) && !mayFollow(link, folderOf(hop))) {
      refused = {FileError::kUnreadable,
                 "a link of another user's in a folder that all may write is not followed"};
    }
    return !refused.failed();
  });
  return refused;
}

bool linkChainReaches(const fs::path& path, const struct stat& name) {
  bool reached = false;
  walkLinks(path, [&reached, &name](const fs::path&, const struct stat& link) {
    reached = isSameFile(link, name);
    return !reached;
  });
  return reached;
}

fs::path resolveLinks(const fs::path& path) {
  fs::path target;
  static_cast<void>(followLinks(path, target));  // stops at the link not to follow
  return target;
}

FileError openForReading(const fs::path& path, Descriptor& file) {
  // Checked before the open, since opening a device can itself act on it.
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    return lastFailure(errno == ENOENT ? FileError::kMissing : FileError::kUnreadable);
  }
  if (!S_ISREG(status.st_mode)) {
    return notRegularFile();
  }
  // Non-blocking, in case the file was swapped for a FIFO since the check.
  FileError opened = openInto(path, O_RDONLY | O_NONBLOCK, file);
  if (opened.failed()) {
    opened.kind = FileError::kUnreadable;
    return opened;
  }
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    file = Descriptor();
    return notRegularFile();
  }
  return {};
}

FileError openWithoutFollowing(const fs::path& path, Descriptor& file, struct stat& status) {
  FileError opened = openInto(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, file);
  if (opened.systemError == ELOOP) {
    return {FileError::kNotRegularFile, "a link is not followed"};
  }
  if (opened.failed()) {
    opened.kind = opened.systemError == ENOENT ? FileError::kMissing : FileError::kUnreadable;
    return opened;
  }
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    file = Descriptor();
    return notRegularFile();
  }
  return {};
}

std::optional<struct stat> statusOfOpen(const Descriptor& file) {
  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    return std::nullopt;
  }
  return status;
}

uid_t userId() { return ::geteuid(); }

mode_t defaultFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

FileError openForWriting(const fs::path& path, Descriptor& file) {
  return openInto(path, O_WRONLY | O_NONBLOCK, file);
}

FileError openForAppending(const fs::path& path, Descriptor& file) {
  return openInto(path, O_WRONLY | O_APPEND | O_NOFOLLOW, file);
}

FileError createExclusively(const fs::path& path, Descriptor& file) {
  return openInto(path, O_WRONLY | O_CREAT | O_EXCL, file);
}

FileError removeFile(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 ? FileError() : lastFailure();
}

FileError removeIfPresent(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? FileError() : lastFailure();
}

FileError namesIn(const fs::path& folder, std::vector<std::string>& names) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    return lastFailure();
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
  return error == 0 ? FileError() : systemFailure(error);
}

long processId() { return static_cast<long>(::getpid()); }

FileError lockFolder(const fs::path& folder, Descriptor& lock) {
  return openAndLock(folder, O_RDONLY | O_DIRECTORY, lock);
}

FileError lockFile(const fs::path& path, Descriptor& lock) {
  FileError locked = openAndLock(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, lock);
  if (locked.systemError == ELOOP) {
    return {FileError::kFailed, "a link at " + path.filename().string() + " is not followed"};
  }
  return locked;
}

FileError readInto(const Descriptor& file, std::string& bytes, size_t size) {
  size_t before = bytes.size();
  bytes.resize(before + size);
  ssize_t count;
  do {
    count = ::read(file.get(), bytes.data() + before, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    FileError failure = lastFailure(FileError::kUnreadable);
    bytes.resize(before);
    return failure;
  }
  bytes.resize(before + static_cast<size_t>(count));
  return {};
}

FileError readChunks(const Descriptor& file, size_t limit,
                     const std::function<void(std::string_view)>& consume) {
  std::string chunk;
  for (size_t read = 0; read < limit; read += chunk.size()) {
    chunk.clear();
    FileError failure = readInto(file, chunk, std::min(kReadSize, limit - read));
    if (failure.failed() || chunk.empty()) {
      return failure;
    }
    consume(chunk);
  }
  return {};
}

FileError readToEnd(const Descriptor& file, std::string& bytes, size_t limit) {
  return readChunks(file, limit, [&bytes](std::string_view chunk) { bytes.append(chunk); });
}

bool holdSameBytes(const fs::path& a, const fs::path& b) {
  Descriptor fileA;
  Descriptor fileB;
  if (openForReading(a, fileA).failed() || openForReading(b, fileB).failed()) {
    return false;
  }
  std::string bytesA;
  std::string bytesB;
  do {
    bytesA.clear();
    bytesB.clear();
    if (readInto(fileA, bytesA, kReadSize).failed() ||
        readInto(fileB, bytesB, kReadSize).failed() || bytesA != bytesB) {
      return false;
    }
  } while (!bytesA.empty());
  return true;
}

FileError writeAll(const Descriptor& file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(file.get(), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return lastFailure();
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

FileError syncAndClose(Descriptor file) {
  if (::fsync(file.get()) != 0) {
    return lastFailure();
  }
  return file.close();
}

FileError syncData(const Descriptor& file) {
  return ::fdatasync(file.get()) == 0 ? FileError() : lastFailure();
}

FileError syncFolder(const fs::path& folder) {
  Descriptor opened;
  FileError failure = openInto(folder, O_RDONLY | O_DIRECTORY, opened);
  if (failure.failed()) {
    failure.kind = FileError::kUnreadable;
    return failure;
  }
  return syncAndClose(std::move(opened));
}

std::optional<struct stat> statusOf(const fs::path& path) {
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return status;
}

std::optional<struct stat> linkStatusOf(const fs::path& path) {
  struct stat status;
  if (path.empty() || ::lstat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return status;
}

bool isSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileError setPermissions(const Descriptor& file, mode_t bits) {
  return ::fchmod(file.get(), bits) == 0 ? FileError() : lastFailure();
}

FileError setOwner(const Descriptor& file, const struct stat& like) {
  return ::fchown(file.get(), like.st_uid, like.st_gid) == 0 ? FileError() : lastFailure();
}

FileError reserveSpace(const Descriptor& file, size_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return systemFailure(EFBIG);
  }
  if (size > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return lastFailure();
  }
  return {};
}

FileError truncateTo(const Descriptor& file, size_t size) {
  return ::ftruncate(file.get(), static_cast<off_t>(size)) == 0 ? FileError() : lastFailure();
}

FileError renameFile(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? FileError() : lastFailure();
}

FileError renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return lastFailure();
  }
  // A file system that cannot rename without replacing: a second name made
  // with link(2), which never replaces either, then the first one removed.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return lastFailure();
  }
  return ::unlink(from.c_str()) == 0 ? FileError() : lastFailure();
}

FileError mayWrite(const fs::path& path) {
  return ::access(path.c_str(), W_OK) == 0 ? FileError() : lastFailure();
}
