#include "storage/files/posix_acl.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

const char kAccessAclName[] = "system.posix_acl_access";

// Whether `error` says that the file has no ACL, or that its file system
// keeps none, which is the same to a caller.
bool meansNoAcl(int error) { return error == ENODATA || error == ENOTSUP; }

FileError lastFailure() {
  int error = errno;
  return {error == EPERM || error == EACCES ? FileError::kPermission : FileError::kFailed,
          std::strerror(error)};
}

}  // namespace

FileError readAccessAcl(int fd, std::string& acl) {
  // The ACL may grow between the two calls; a few tries see it whole.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ssize_t size = ::fgetxattr(fd, kAccessAclName, nullptr, 0);
    if (size < 0) {
      return meansNoAcl(errno) ? FileError() : lastFailure();
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    ssize_t read = ::fgetxattr(fd, kAccessAclName, bytes.data(), bytes.size());
    if (read >= 0) {
      acl.append(bytes, 0, static_cast<size_t>(read));
      return {};
    }
    if (errno != ERANGE) {
      return meansNoAcl(errno) ? FileError() : lastFailure();
    }
  }
  return foundThat(FileError::kFailed, FileError::kAclKeptChanging);
}

FileError setAccessAcl(int fd, std::string_view acl) {
  if (acl.empty()) {
    return ::fremovexattr(fd, kAccessAclName) == 0 || meansNoAcl(errno) ? FileError()
                                                                        : lastFailure();
  }
  return ::fsetxattr(fd, kAccessAclName, acl.data(), acl.size(), 0) == 0 ? FileError()
                                                                         : lastFailure();
}
