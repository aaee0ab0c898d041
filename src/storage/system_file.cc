#include "storage/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fs = std::filesystem;

namespace {

// No descriptor of storage's may outlive the program into one it starts, and
// none may make a terminal the program's controlling one.
const int kOpenFlags = O_CLOEXEC | O_NOCTTY;

FileError lastFailure(FileError::Kind kind = FileError::kFailed) {
  return systemFailure(errno, kind);
}

FileError openInto(const fs::path& path, int flags, Descriptor& file) {
  int fd = ::open(path.c_str(), flags | kOpenFlags, 0666);
  if (fd < 0) {
    return lastFailure();
  }
  file = Descriptor(fd);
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

fs::path resolveLinks(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) {
      break;
    }
    fs::path target = fs::read_symlink(path, error);
    if (error) {
      break;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

fs::path folderOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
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

FileError openForWriting(const fs::path& path, Descriptor& file) {
  return openInto(path, O_WRONLY | O_NONBLOCK, file);
}

FileError createExclusively(const fs::path& path, Descriptor& file) {
  return openInto(path, O_WRONLY | O_CREAT | O_EXCL, file);
}

FileError lockFolder(const fs::path& folder, Descriptor& lock) {
  Descriptor opened;
  FileError failure = openInto(folder, O_RDONLY | O_DIRECTORY, opened);
  if (failure.failed()) {
    return failure;
  }
  if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? inUse() : lastFailure();
  }
  lock = std::move(opened);
  return {};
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

FileError syncFolder(const fs::path& folder) {
  Descriptor opened;
  FileError failure = openInto(folder, O_RDONLY | O_DIRECTORY, opened);
  return failure.failed() ? failure : syncAndClose(std::move(opened));
}

std::optional<mode_t> permissionBits(const fs::path& path) {
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return status.st_mode & 07777;
}

FileError setPermissions(const Descriptor& file, mode_t bits) {
  return ::fchmod(file.get(), bits) == 0 ? FileError() : lastFailure();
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

FileError mayWrite(const fs::path& path) {
  return ::access(path.c_str(), W_OK) == 0 ? FileError() : lastFailure();
}

FileError mayCreateIn(const fs::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? FileError() : lastFailure();
}
