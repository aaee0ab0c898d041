/*
 * Turns system calls on one open descriptor into storage's own errors and statuses. Where a single
 * call returns 0 for success, its result goes straight to checked, which reads errno, so no other
 * call may come between them. Reading and writing retry when a signal interrupts them. The methods
 * share the descriptor and its file position, and closeDescriptor gives the descriptor up just
 * once, for close or for the destructor.
 */
#include "storage/files/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "storage/files/posix_acl.h"

namespace fs = std::filesystem;

namespace {

FileError::Kind kindOf(int error) {
  switch (error) {
    case ENOENT:
      return FileError::kMissing;
    case EEXIST:
      return FileError::kExists;
    case EACCES:
    case EPERM:
      return FileError::kPermission;
    // A used-up quota and the file size limit count as a full disk: the bytes do not fit.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kNoSpace;
    default:
      return FileError::kFailed;
  }
}

FileKind kindOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(status.st_mode)) return FileKind::kFolder;
  if (S_ISLNK(status.st_mode)) return FileKind::kLink;
  return FileKind::kOther;
}

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

}  // namespace

FileError failureOf(int error) { return {kindOf(error), std::strerror(error)}; }

FileError failureOf(int error, FileError::Kind kind) { return {kind, std::strerror(error)}; }

FileError lastFailure() { return failureOf(errno); }

FileError checked(int result) { return result == 0 ? FileError() : lastFailure(); }

FileStatus statusFrom(const struct stat& status) {
  FileStatus neutral;
  neutral.kind = kindOf(status);
  neutral.identity = identityOf(status);
  neutral.size = status.st_size;
  // Widened to 64 bits before multiplying: 2 seconds and 5 nanoseconds give 2000000005.
  neutral.modifiedNanoseconds =
      int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + int64_t{status.st_mtim.tv_nsec};
  neutral.links = status.st_nlink;
  neutral.ownerId = {status.st_uid, status.st_gid};
  // Drops the file type bits that st_mode also holds: 0100644 becomes 0644.
  neutral.permissions = static_cast<fs::perms>(status.st_mode & 07777);
  return neutral;
}

PosixFile::~PosixFile() {
  // A failed close here loses nothing: whatever had to be durable was
  // synced and its close checked by syncAndClose.
  static_cast<void>(closeDescriptor());
}

FileError PosixFile::read(std::string& bytes, size_t size) {
  size_t before = bytes.size();
  // Grown first, so that the call writes straight into the string, then cut to what came: 10 bytes
  // held, 4 asked for and 3 read leave 13. At the end of the file the count is 0 and the 10
  // remain.
  bytes.resize(before + size);
  ssize_t count;
  do {
    count = ::read(fd, bytes.data() + before, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    FileError failure = failureOf(errno, FileError::kUnreadable);
    bytes.resize(before);
    return failure;
  }
  bytes.resize(before + static_cast<size_t>(count));
  return {};
}

FileError PosixFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return lastFailure();
    }
    // One call may take only part of the bytes; the next round writes the rest.
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

FileError PosixFile::syncData() { return checked(::fdatasync(fd)); }

FileError PosixFile::sync() { return checked(::fsync(fd)); }

FileError PosixFile::close() { return closeDescriptor(); }

std::optional<FileStatus> PosixFile::status() {
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return statusFrom(status);
}

FileError PosixFile::setOwner(const OwnerId& owner) {
  return checked(::fchown(fd, static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)));
}

FileError PosixFile::setGroup(const OwnerId& owner) {
  // A user of -1 tells fchown to leave the user as it is.
  return checked(::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(owner.group)));
}

FileError PosixFile::readAccessAcl(std::string& acl) { return ::readAccessAcl(fd, acl); }

FileError PosixFile::setAccessAcl(std::string_view acl) { return ::setAccessAcl(fd, acl); }

FileError PosixFile::setPermissions(fs::perms permissions) {
  return checked(::fchmod(fd, static_cast<mode_t>(permissions)));
}

FileError PosixFile::reserveSpace(size_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return failureOf(EFBIG);
  }
  // The space is set aside from offset 0 while the file's length stays the same. A size of 0 is
  // skipped, since fallocate rejects it. Where the file system cannot reserve, this succeeds with
  // nothing set aside, and a later write can still run out of space.
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return lastFailure();
  }
  return {};
}

FileError PosixFile::truncate(size_t size) {
  return checked(::ftruncate(fd, static_cast<off_t>(size)));
}

FileError PosixFile::rewind() {
  return ::lseek(fd, 0, SEEK_SET) == 0 ? FileError() : lastFailure();
}

FileError PosixFile::lock() {
  // LOCK_NB makes a held lock fail at once instead of waiting for its holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? inUse() : lastFailure();
  }
  return {};
}

FileError PosixFile::closeDescriptor() {
  if (fd < 0) {
    return {};
  }
  // `fd` becomes -1 before the result is known, so even a failed close is not tried again: the
  // number might by then belong to another open file.
  return checked(::close(std::exchange(fd, -1)));
}
