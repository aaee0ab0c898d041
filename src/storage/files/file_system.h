#ifndef HABITATS_STORAGE_FILES_FILE_SYSTEM_H_
#define HABITATS_STORAGE_FILES_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/file_error.h"
#include "storage/files/file_status.h"

// The file system as storage sees it: every call that storage makes on
// files and folders goes through FileSystem, so that a test can stand an
// in-memory one behind it, and another platform its own. Nothing here names
// a system type or an error number; each failure carries its kind and the
// system's own words. It does the I/O and tells what files are; who may use
// them is decided above it, in storage/run/access_policy.h.

// How many bytes storage reads from a file at a time.
inline constexpr size_t kReadSize = size_t{64} << 10;

// Who holds the lock of a file, as far as the system can tell.
struct LockHolder {
  enum Kind {
    kNobody,        // no process holds it
    kThisProgram,   // a run of this program, in `processId`
    kOtherProcess,  // a process of some other program, `processId`, named `command`
    kUnknown,       // the system cannot tell, for the reason `unknownBecause`
  };

  Kind kind = kUnknown;
  long processId = 0;
  std::string command;  // empty where it cannot be read
  FileError::HolderUnknown unknownBecause = FileError::kHolderKnown;
};

// A file open for reading, writing or holding a lock; closed, and a lock
// given up, when destroyed.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // Appends to `bytes` up to `size` bytes read at the file's position; none
  // at its end.
  virtual FileError read(std::string& bytes, size_t size) = 0;

  // Writes all of `bytes` at the file's position (its end, when appending).
  virtual FileError write(std::string_view bytes) = 0;

  // Makes the data written durable, and what reading it back needs.
  virtual FileError syncData() = 0;

  // Makes the data written and every attribute of the file durable.
  virtual FileError sync() = 0;

  // Closes it now, for the caller that must know whether the close failed.
  virtual FileError close() = 0;

  // What the file is now; nothing when that cannot be told.
  virtual std::optional<FileStatus> status() = 0;

  // Gives the file the owner `owner`, user and group; kPermission where this
  // user may not.
  virtual FileError setOwner(const OwnerId& owner) = 0;

  // Gives the file the group of `owner` alone, which a member of that group
  // may do where it may not give the user; kPermission where it may not.
  virtual FileError setGroup(const OwnerId& owner) = 0;

  // Appends to `acl` the file's access ACL, as opaque bytes that another
  // file may be given; nothing where it has none, or the system keeps none.
  virtual FileError readAccessAcl(std::string& acl) = 0;

  // Gives the file the access ACL `acl`, as readAccessAcl read it, or none
  // where it is empty; before the permission bits, which then set its mask.
  virtual FileError setAccessAcl(std::string_view acl) = 0;

  virtual FileError setPermissions(std::filesystem::perms permissions) = 0;

  // Fails before a byte is written when `size` bytes cannot fit in the file,
  // where that can be told.
  virtual FileError reserveSpace(size_t size) = 0;

  virtual FileError truncate(size_t size) = 0;

  // Puts the file's position back at its first byte, to read it again.
  virtual FileError rewind() = 0;

  // Takes the lock of this file for this process, as lockFile does, for as
  // long as it stays open, whatever name it was opened by; kInUse when
  // another process holds it.
  virtual FileError lock() = 0;
};

using File = std::unique_ptr<OpenFile>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Pins the folder that `folder` names now (it takes no lock, unlike
  // lockFolder): until `held` is destroyed, every name in it, and the folder
  // itself, is found relative to the folder opened now, never by its path
  // again, whatever the path comes to name.
  virtual FileError pinFolder(const std::filesystem::path& folder, File& held) = 0;

  // Opens the regular file that `path` names for reading. Nothing else is
  // opened, so a FIFO or a device can neither block nor be read: they give
  // kNotRegularFile. A missing file or a dangling link gives kMissing, any
  // other failure kUnreadable.
  virtual FileError openForReading(const std::filesystem::path& path, File& file) = 0;

  // Opens the regular file `path` itself for reading, never through a link:
  // a link gives kNotRegularFile. `status` is the file's, as opened.
  virtual FileError openWithoutFollowing(const std::filesystem::path& path, File& file,
                                         FileStatus& status) = 0;

  // Opens the existing regular file `path` itself for writing over its
  // bytes, without emptying it, never through a link: a link gives
  // kNotRegularFile, as a FIFO or a device does, which are not opened.
  virtual FileError openForWriting(const std::filesystem::path& path, File& file) = 0;

  // Opens the existing regular file `path`, never through a link, for
  // writing at its end only.
  virtual FileError openForAppending(const std::filesystem::path& path, File& file) = 0;

  // Creates the new, empty file `path` for writing, readable and writable by
  // its user alone; kExists when the name is taken, whatever takes it.
  virtual FileError createExclusively(const std::filesystem::path& path, File& file) = 0;

  // createExclusively, the file written at its end only.
  virtual FileError createForAppending(const std::filesystem::path& path, File& file) = 0;

  // Takes the lock of `folder` for this process, for as long as `lock` stays
  // open. kInUse when another process holds it.
  virtual FileError lockFolder(const std::filesystem::path& folder, File& lock) = 0;

  // Takes the lock of the existing file `path`, opened for reading only and
  // never through a link, for as long as `lock` stays open. kInUse when
  // another process holds it.
  virtual FileError lockFile(const std::filesystem::path& path, File& lock) = 0;

  // Removes the name `path`; kMissing when it is already gone.
  virtual FileError removeFile(const std::filesystem::path& path) = 0;

  virtual FileError renameFile(const std::filesystem::path& from,
                               const std::filesystem::path& to) = 0;

  // Gives the file `from` the new name `to`, failing with kExists when `to`
  // is taken, so that nothing at `to` is ever replaced.
  virtual FileError renameWithoutReplacing(const std::filesystem::path& from,
                                           const std::filesystem::path& to) = 0;

  // Renames `from` over `to` only while `to` names the file `replaced`, or,
  // with no `replaced`, names nothing; a `to` gone meanwhile is taken
  // without replacing anything. kReplaced, `to` and what it names left as
  // they are, where another file has taken it.
  virtual FileError replaceIfStill(const std::filesystem::path& from,
                                   const std::filesystem::path& to,
                                   const std::optional<FileIdentity>& replaced) = 0;

  // Makes the names in `folder` durable, a rename among them included;
  // kUnreadable when the folder cannot be opened to be synced.
  virtual FileError syncFolder(const std::filesystem::path& folder) = 0;

  // The names of the entries of `folder`, "." and ".." aside.
  virtual FileError namesIn(const std::filesystem::path& folder,
                            std::vector<std::string>& names) = 0;

  // What `path` names, after its links, or the name itself, a link not
  // followed; nothing when it does not exist or cannot be examined.
  virtual std::optional<FileStatus> statusOf(const std::filesystem::path& path) = 0;
  virtual std::optional<FileStatus> linkStatusOf(const std::filesystem::path& path) = 0;

  // Where the link `link` points, as it is written; nothing when it cannot
  // be read.
  virtual std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& link) = 0;

  // The permissions of a new file that no other file lends its own.
  virtual std::filesystem::perms defaultPermissions() = 0;

  // This process's user: the owner of a file that it makes, and the user
  // whom the access rules are decided for.
  virtual OwnerId thisUser() = 0;

  // The name of the user numbered `user`, where the system can tell it.
  virtual std::optional<std::string> userName(uint64_t user) = 0;

  // A number that no other process can guess, which makes a temporary name
  // this run's own.
  virtual uint64_t randomNumber() = 0;

  // Who holds the lock that lockFolder or lockFile takes on the file
  // `locked`; kUnknown where this file system cannot tell.
  virtual LockHolder lockHolder(const FileIdentity& locked) = 0;

  // removeFile, where a name already gone is no failure.
  FileError removeIfPresent(const std::filesystem::path& path);
};

// The file system of the platform that the program runs on. From the first
// call on, a write beyond the process's file size limit fails as kNoSpace,
// whatever the file, and never ends the process.
FileSystem& platformFileSystem();

// The folder that holds `path`, "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// Makes what was written to `file` durable, then closes it.
FileError syncAndClose(File file);

// Reads what is left of `file`, up to `limit` bytes, giving `consume` each
// piece in turn.
FileError readChunks(OpenFile& file, size_t limit,
                     const std::function<void(std::string_view)>& consume);

// Appends to `bytes` what is left of `file`, up to `limit` more bytes.
FileError readToEnd(OpenFile& file, std::string& bytes, size_t limit);

// Whether the open files `a` and `b` hold the same bytes from their first;
// false when either cannot be read.
bool holdSameBytes(OpenFile& a, OpenFile& b);

#endif  // HABITATS_STORAGE_FILES_FILE_SYSTEM_H_
