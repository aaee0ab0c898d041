#include "storage/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The file that `path` finally names: links are followed one by one, each
// relative to the folder of the link, so a dangling link gives the file that
// it would create.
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

std::string systemReason(int error) { return std::strerror(error); }

std::optional<mode_t> permissionBits(const fs::path& path) {
  struct stat status;
  if (path.empty() || ::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return status.st_mode & 07777;
}

// Runs `writeContent` into the file at `path`, already created, and checks
// that every byte reached the file and the disk.
std::string writeAndSync(const fs::path& path,
                         const std::function<void(std::ostream&)>& writeContent) {
  // A stream cannot sync its file to the disk; a descriptor of the same file can.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return systemReason(errno);
  }
  // Large writes keep the system calls few for a register of millions of homes.
  std::vector<char> buffer(size_t{1} << 20);
  std::ofstream out;
  out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.open(path, std::ios::out | std::ios::trunc);
  errno = 0;
  if (out) {
    writeContent(out);
    out.flush();
  }
  int writeError = errno;
  bool written = static_cast<bool>(out);
  out.close();
  if (written && out.fail()) {
    written = false;
    writeError = errno;
  }
  if (!written) {
    ::close(fd);
    return writeError != 0 ? systemReason(writeError) : "write failed";
  }
  if (::fsync(fd) != 0) {
    int syncError = errno;
    ::close(fd);
    return systemReason(syncError);
  }
  if (::close(fd) != 0) {
    return systemReason(errno);
  }
  return "";
}

// Creates a new, empty file with a unique name in `folder`; fills `created`
// with its name, or returns the errno of the failure.
int createUniqueFile(const fs::path& folder, const fs::path& name, fs::path& created) {
  std::string prefix = ".";
  prefix.append(name.string()).append(".tmp-").append(std::to_string(::getpid())).append("-");
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (prefix + std::to_string(attempt));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      created = candidate;
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // The rename has happened; a folder that cannot be synced does not undo it.
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string replaceFile(const fs::path& path,
                        const std::function<void(std::ostream&)>& writeContent,
                        const fs::path& permissionsFrom) {
  fs::path target = resolveLinks(path);
  bool exists = ::access(target.c_str(), F_OK) == 0;
  // Renaming would replace a file that the user may not write; refuse as
  // writing it in place would.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    return systemReason(errno);
  }
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();

  fs::path temporary;
  int createError = createUniqueFile(folder, target.filename(), temporary);
  if (createError != 0) {
    bool permissionRefused = createError == EACCES || createError == EPERM;
    if (exists && permissionRefused) {
      return writeAndSync(target, writeContent);
    }
    return systemReason(createError);
  }

  std::optional<mode_t> mode = permissionBits(permissionsFrom);
  if (!mode) {
    mode = permissionBits(target);
  }
  std::string failure;
  if (mode && ::chmod(temporary.c_str(), *mode) != 0) {
    failure = systemReason(errno);
  }
  if (failure.empty()) {
    failure = writeAndSync(temporary, writeContent);
  }
  if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
    failure = systemReason(errno);
  }
  if (!failure.empty()) {
    ::unlink(temporary.c_str());
    return failure;
  }
  syncFolder(folder);
  return "";
}

std::string copyFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::in | std::ios::binary);
  if (!in) {
    return systemReason(errno);
  }
  std::string readFailure;
  std::string failure = replaceFile(
      to,
      [&](std::ostream& out) {
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
          out.write(buffer, in.gcount());
        }
        if (in.bad()) {
          readFailure = "cannot read " + from.string();
          out.setstate(std::ios::failbit);
        }
      },
      from);
  return readFailure.empty() ? failure : readFailure;
}
