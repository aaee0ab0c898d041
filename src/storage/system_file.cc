#include "storage/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace {

FileError notRegular(const fs::path& path) {
  return {FileError::kNotRegularFile, "read", path.string(), "not a regular file"};
}

FileError unreadable(const fs::path& path, int error) {
  FileError failure = systemFailure("read", path.string(), error);
  failure.kind = FileError::kUnreadable;
  return failure;
}

}  // namespace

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

FileError openForReading(const fs::path& path, int& fd) {
  // Checked before the open, since opening a device can itself act on it.
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      FileError missing = systemFailure("read", path.string(), errno);
      missing.kind = FileError::kMissing;
      return missing;
    }
    return unreadable(path, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return notRegular(path);
  }
  // Non-blocking, in case the file was swapped for a FIFO since the check.
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return unreadable(path, errno);
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return notRegular(path);
  }
  return {};
}

FileError lockFolderOf(const fs::path& path) {
  fs::path folder = folderOf(path);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return systemFailure("lock", folder.string(), errno);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Left open on purpose: the lock lasts as long as the descriptor.
    return {};
  }
  int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) {
    return {FileError::kInUse, "use", path.string(), "another run of habitats is using it"};
  }
  return systemFailure("lock", folder.string(), error);
}

FileError readInto(int fd, const std::string& file, std::string& bytes, size_t size) {
  size_t before = bytes.size();
  bytes.resize(before + size);
  ssize_t count;
  do {
    count = ::read(fd, bytes.data() + before, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    int error = errno;
    bytes.resize(before);
    return unreadable(file, error);
  }
  bytes.resize(before + static_cast<size_t>(count));
  return {};
}

FileError writeAll(int fd, const std::string& file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return systemFailure("write", file, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

FileError syncAndClose(int fd, const std::string& file) {
  if (::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return systemFailure("sync", file, error);
  }
  if (::close(fd) != 0) {
    return systemFailure("close", file, errno);
  }
  return {};
}
