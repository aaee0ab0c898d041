#include "storage/file_replace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "storage/system_file.h"

namespace fs = std::filesystem;

namespace {

const size_t kCopyChunkSize = size_t{1} << 20;

// Temporary files are named ".NAME.tmp-PID-ATTEMPT", NAME being the file's.
std::string temporaryPrefix(const fs::path& target) {
  std::string prefix = ".";
  return prefix.append(target.filename().string()).append(".tmp-");
}

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  std::string rest = name.substr(prefix.size());
  size_t dash = rest.find('-');
  return dash != std::string::npos && isDigits(rest.substr(0, dash)) &&
         isDigits(rest.substr(dash + 1));
}

// Creates a new, empty file with a unique name beside `target`, opened for
// writing into `fd`.
FileError createTemporary(const fs::path& target, fs::path& created, int& fd) {
  std::string prefix = temporaryPrefix(target) + std::to_string(::getpid()) + "-";
  fs::path candidate;
  for (int attempt = 0; attempt < 100; ++attempt) {
    candidate = folderOf(target) / (prefix + std::to_string(attempt));
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = candidate;
      return {};
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return systemFailure("create", candidate.string(), errno);
}

std::optional<mode_t> permissionBits(const fs::path& path) {
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return status.st_mode & 07777;
}

FileError writeContent(int fd, const std::string& file, const ContentSource& nextChunk) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    FileError failure = nextChunk(chunk);
    if (failure.failed() || chunk.empty()) {
      return failure;
    }
    failure = writeAll(fd, file, chunk);
    if (failure.failed()) {
      return failure;
    }
  }
}

// Gives the new file its permission bits and content and makes it durable;
// closes `fd` in every case.
FileError fillTemporary(int fd, const fs::path& temporary, std::optional<mode_t> mode,
                        const ContentSource& nextChunk) {
  FileError failure;
  if (mode && ::fchmod(fd, *mode) != 0) {
    failure = systemFailure("set the permissions of", temporary.string(), errno);
  }
  if (!failure.failed()) {
    failure = writeContent(fd, temporary.string(), nextChunk);
  }
  if (failure.failed()) {
    ::close(fd);
    return failure;
  }
  return syncAndClose(fd, temporary.string());
}

FileError syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return systemFailure("open", folder.string(), errno);
  }
  return syncAndClose(fd, folder.string());
}

// Fails, before a byte is written, when `size` bytes cannot fit in `fd`:
// beyond the process's file size limit, or beyond the space that the file
// system can reserve (where it can reserve space at all).
FileError reserveSpace(int fd, const std::string& file, size_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return systemFailure("write", file, EFBIG);
  }
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return systemFailure("reserve space for", file, errno);
  }
  return {};
}

// Rewrites `target` itself, for a folder that refuses new files. The whole
// new content is made first, so that nothing of the old changes unless it
// fits; a crash during the writes can still leave the file cut short.
FileError writeInPlace(const fs::path& target, const ContentSource& nextChunk) {
  std::string content;
  std::string chunk;
  do {
    chunk.clear();
    FileError failure = nextChunk(chunk);
    if (failure.failed()) {
      return failure;
    }
    content += chunk;
  } while (!chunk.empty());

  std::string file = target.string();
  int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return systemFailure("open", file, errno);
  }
  FileError failure = reserveSpace(fd, file, content.size());
  if (!failure.failed()) {
    failure = writeAll(fd, file, content);
  }
  if (!failure.failed() && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
    failure = systemFailure("truncate", file, errno);
  }
  if (failure.failed()) {
    ::close(fd);
    return failure;
  }
  return syncAndClose(fd, file);
}

}  // namespace

FileError replaceFile(const fs::path& path, const ContentSource& nextChunk,
                      const fs::path& permissionsFrom) {
  FileError refused = checkReplaceable(path);
  if (refused.failed()) {
    return refused;
  }
  fs::path target = resolveLinks(path);
  fs::path temporary;
  int fd = -1;
  FileError created = createTemporary(target, temporary, fd);
  if (created.failed()) {
    bool permissionRefused = created.systemError == EACCES || created.systemError == EPERM;
    if (permissionRefused && ::access(target.c_str(), F_OK) == 0) {
      return writeInPlace(target, nextChunk);
    }
    return created;
  }

  std::optional<mode_t> mode = permissionBits(permissionsFrom);
  if (!mode) {
    mode = permissionBits(target);
  }
  FileError failure = fillTemporary(fd, temporary, mode, nextChunk);
  if (!failure.failed() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    failure = systemFailure("rename", temporary.string(), errno);
  }
  if (failure.failed()) {
    ::unlink(temporary.c_str());
    return failure;
  }
  // The rename has happened; a folder that cannot be synced does not undo it,
  // so the save stands.
  syncFolder(folderOf(target));
  return {};
}

FileError copyFile(const fs::path& from, const fs::path& to) {
  int fd = -1;
  FileError opened = openForReading(from, fd);
  if (opened.failed()) {
    return opened;
  }
  FileError copied = replaceFile(
      to, [&](std::string& chunk) { return readInto(fd, from.string(), chunk, kCopyChunkSize); },
      from);
  ::close(fd);
  return copied;
}

FileError checkReplaceable(const fs::path& path) {
  fs::path target = resolveLinks(path);
  struct stat status;
  if (::stat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      return {FileError::kNotRegularFile, "write", target.string(), "not a regular file"};
    }
    // Renaming would replace a file that the user may not write; refuse as
    // writing it in place would.
    if (::access(target.c_str(), W_OK) != 0) {
      return systemFailure("write", target.string(), errno);
    }
    return {};
  }
  if (::access(folderOf(target).c_str(), W_OK | X_OK) != 0) {
    return systemFailure("create", target.string(), errno);
  }
  return {};
}

FileError removeLeftoverTemporaries(const fs::path& path) {
  fs::path target = resolveLinks(path);
  std::string prefix = temporaryPrefix(target);
  std::error_code error;
  fs::directory_iterator entry(folderOf(target), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const fs::path& name = entry->path();
    std::error_code gone;
    if (isTemporaryName(name.filename().string(), prefix) &&
        fs::is_regular_file(fs::symlink_status(name, gone)) && ::unlink(name.c_str()) != 0) {
      return systemFailure("remove", name.string(), errno);
    }
  }
  return error ? systemFailure("list", folderOf(target).string(), error.value()) : FileError();
}
