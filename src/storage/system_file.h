#ifndef HABITATS_STORAGE_SYSTEM_FILE_H_
#define HABITATS_STORAGE_SYSTEM_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/file_error.h"

// The system calls on files that storage makes, each checked, each failure
// carrying the reason of the call that failed.

// The file that `path` finally names: links are followed one by one, each
// relative to the folder of the link, so a dangling link gives the file that
// it would create.
std::filesystem::path resolveLinks(std::filesystem::path path);

// The folder that holds `path`, "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// Opens the regular file that `path` names for reading, into `fd`. Nothing
// else is opened, so a FIFO or a device can neither block nor be read: they
// give kNotRegularFile. A missing file or a dangling link gives kMissing, any
// other failure kUnreadable.
FileError openForReading(const std::filesystem::path& path, int& fd);

// Locks the folder that holds `path` for this process alone, until it ends,
// however it ends. kInUse when another process holds the lock; kFailed when
// the folder cannot be opened or its file system cannot lock.
FileError lockFolderOf(const std::filesystem::path& path);

// Appends to `bytes` up to `size` bytes read from `fd`; none at the end of
// the file. `file` names it in a failure.
FileError readInto(int fd, const std::string& file, std::string& bytes, size_t size);

// Writes all of `bytes` at the position of `fd`.
FileError writeAll(int fd, const std::string& file, std::string_view bytes);

// Makes what was written to `fd` durable, then closes it; closes it either way.
FileError syncAndClose(int fd, const std::string& file);

#endif  // HABITATS_STORAGE_SYSTEM_FILE_H_
