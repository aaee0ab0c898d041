#ifndef HABITATS_STORAGE_SYSTEM_FILE_H_
#define HABITATS_STORAGE_SYSTEM_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_error.h"
#include "storage/file_system.h"

// Every system call and std::filesystem call that storage makes, each
// checked, each failure carrying the reason of the call that failed. Nothing
// else in storage calls the system; src/app makes its own few (signals,
// descriptors, isatty).

// An open file descriptor that closes itself; moved, never copied.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd; }
  bool isOpen() const { return fd >= 0; }

  // Closes it now, for the caller that must know whether the close failed.
  FileError close();

 private:
  int fd = -1;
};

// Finds the file that `path` finally names: links are followed one by one,
// each relative to the folder of the link, so a dangling link gives the file
// that it would create. A link is followed only as the kernel's rule for
// protected symlinks allows, whatever the machine's setting: in a sticky
// folder that others may write, a link owned by neither this user nor the
// folder's owner gives kUnreadable, with `target` the link itself.
FileError followLinks(const std::filesystem::path& path, std::filesystem::path& target);

// Whether `path`, or one of the links that it leads through, is the file
// `name` (as linkStatusOf gives it).
bool linkChainReaches(const std::filesystem::path& path, const struct stat& name);

// The file that `path` finally names, as followLinks finds it; the link that
// may not be followed, if there is one.
std::filesystem::path resolveLinks(const std::filesystem::path& path);

// Opens the regular file that `path` names for reading. Nothing else is
// opened, so a FIFO or a device can neither block nor be read: they give
// kNotRegularFile. A missing file or a dangling link gives kMissing, any
// other failure kUnreadable.
FileError openForReading(const std::filesystem::path& path, Descriptor& file);

// Opens the regular file `path` itself for reading, never through a link:
// a link gives kNotRegularFile. `status` is the file's, as opened.
FileError openWithoutFollowing(const std::filesystem::path& path, Descriptor& file,
                               struct stat& status);

// What fstat says of the open `file`; nothing when it cannot say.
std::optional<struct stat> statusOfOpen(const Descriptor& file);

// The user that this process acts as, whose files it makes.
uid_t userId();

// The permission bits of a new file that no other file lends its own: all
// may read and write it but for the process's umask.
mode_t defaultFileMode();

// Opens the existing file `path` for writing over its bytes, without
// emptying it.
FileError openForWriting(const std::filesystem::path& path, Descriptor& file);

// Opens the existing regular file `path` for writing at its end only.
FileError openForAppending(const std::filesystem::path& path, Descriptor& file);

// Creates the new, empty file `path` for writing, readable and writable by
// its user alone; EEXIST when the name is taken, whatever takes it.
FileError createExclusively(const std::filesystem::path& path, Descriptor& file);

// Takes the lock of `folder` for this process, for as long as `lock` stays
// open. kInUse when another process holds it.
FileError lockFolder(const std::filesystem::path& folder, Descriptor& lock);

// Takes the lock of the existing file `path`, opened for reading only and
// never through a link, for as long as `lock` stays open. kInUse when
// another process holds it.
FileError lockFile(const std::filesystem::path& path, Descriptor& lock);

FileError removeFile(const std::filesystem::path& path);

// removeFile, where a name already gone is no failure.
FileError removeIfPresent(const std::filesystem::path& path);

// The names of the entries of `folder`, "." and ".." aside.
FileError namesIn(const std::filesystem::path& folder, std::vector<std::string>& names);

// This process's id, which makes a temporary name its own.
long processId();

// Appends to `bytes` up to `size` bytes read from `file`; none at its end.
FileError readInto(const Descriptor& file, std::string& bytes, size_t size);

// Reads what is left of `file`, up to `limit` bytes, giving `consume` each
// piece in turn.
FileError readChunks(const Descriptor& file, size_t limit,
                     const std::function<void(std::string_view)>& consume);

// Appends to `bytes` what is left of `file`, up to `limit` more bytes.
FileError readToEnd(const Descriptor& file, std::string& bytes, size_t limit);

// Whether the regular files `a` and `b` hold the same bytes; false when
// either cannot be read.
bool holdSameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes all of `bytes` at the position of `file`.
FileError writeAll(const Descriptor& file, std::string_view bytes);

// Makes what was written to `file` durable, then closes it.
FileError syncAndClose(Descriptor file);

// Makes the data written to `file` durable, and what reading it back needs.
FileError syncData(const Descriptor& file);

// Makes the names in `folder` durable, a rename among them included;
// kUnreadable when the folder cannot be opened to be synced.
FileError syncFolder(const std::filesystem::path& folder);

// What `path` names, after its links (stat), or the name itself (lstat);
// nothing when it does not exist or cannot be examined.
std::optional<struct stat> statusOf(const std::filesystem::path& path);
std::optional<struct stat> linkStatusOf(const std::filesystem::path& path);

// Whether `a` and `b` are one file.
bool isSameFile(const struct stat& a, const struct stat& b);

FileError setPermissions(const Descriptor& file, mode_t bits);

// Gives `file` the owner and group of `like`; EPERM where this user may not.
FileError setOwner(const Descriptor& file, const struct stat& like);

// Fails before a byte is written when `size` bytes cannot fit in `file`:
// beyond the process's file size limit, or beyond the space that the file
// system can reserve, where it can reserve space at all.
FileError reserveSpace(const Descriptor& file, size_t size);

FileError truncateTo(const Descriptor& file, size_t size);

FileError renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` the new name `to`, failing with EEXIST when `to` is
// taken, so that nothing at `to` is ever replaced.
FileError renameWithoutReplacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// Whether this user may write the existing `path`.
FileError mayWrite(const std::filesystem::path& path);

#endif  // HABITATS_STORAGE_SYSTEM_FILE_H_
