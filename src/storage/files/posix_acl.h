#ifndef HABITATS_STORAGE_FILES_POSIX_ACL_H_
#define HABITATS_STORAGE_FILES_POSIX_ACL_H_

#include <string>
#include <string_view>

#include "storage/files/file_error.h"

// A file's POSIX access ACL, as the system stores it in the extended
// attribute "system.posix_acl_access": bytes that one file lends another,
// never parsed. A file without one, or on a file system that keeps none,
// has none: the empty string.

// Appends the access ACL of the open file `fd` to `acl`; nothing where it
// has none.
FileError readAccessAcl(int fd, std::string& acl);

// Gives the open file `fd` the access ACL `acl`, or none where it is empty.
FileError setAccessAcl(int fd, std::string_view acl);

#endif  // HABITATS_STORAGE_FILES_POSIX_ACL_H_
