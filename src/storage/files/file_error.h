#ifndef HABITATS_STORAGE_FILES_FILE_ERROR_H_
#define HABITATS_STORAGE_FILES_FILE_ERROR_H_

#include <filesystem>
#include <string>

// Why an operation on a file failed, or kNone when it did not. Every storage
// function that touches the file system returns one; dropping it unread is a
// decision that the caller must make, and say why.
struct [[nodiscard]] FileError {
  enum Kind {
    kNone,
    kMissing,         // the file does not exist, or is a dangling link
    kUnreadable,      // it exists but cannot be opened or read
    kNotRegularFile,  // after its links, a folder, a FIFO, a device...
    kInUse,           // another process holds its lock
    kExists,          // the name to be made is taken
    kPermission,      // this user may not do it
    kNoSpace,         // the file system, or the file's size limit, has no room for it
    kReplaced,        // the name gives another file than the one expected, or one where none was
    kFailed,          // any other failure
  };

  // The step that failed, where a caller named it: what was done to `file`.
  enum Operation {
    kUnnamed,
    kCreate,          // a new file
    kSetOwner,        // of a new file
    kSetGroup,        // of a new file
    kSetPermissions,  // of a new file
    kWrite,
    kSync,
    kReserveSpace,
    kTruncate,
    kRename,      // to `newName`
    kSyncFolder,  // the folder that holds `file`
    kMarkSave,    // a mark of the save, in the journal `file`
  };

  Kind kind = kNone;
  std::string reason;  // the failed call's own words, or what was found
  Operation operation = kUnnamed;
  std::string file{};
  std::string newName{};
  bool keepingBackup = false;  // it failed to keep save.dat's old bytes as save.dat.bak

  bool failed() const { return kind != kNone; }
};

// `failure`, named the failure of `operation` on `file` (renamed to
// `newName`), where it failed and no step is named yet; else as it is. The
// names are kept as a user would write them: "./a" as "a".
FileError during(FileError failure, FileError::Operation operation,
                 const std::filesystem::path& file, const std::filesystem::path& newName = {});

// A file that, after its links, is a folder, a FIFO, a device...
FileError notRegularFile();

// The lock that another run of the program holds.
FileError inUse();

// Memory ran out while the content of a file was made.
FileError outOfMemory();

// A file open a moment ago that can no longer be examined.
FileError lostTrack();

// A file that is not the one that an earlier look found at its name.
FileError changedWhileRead();

// A name that gives another file than the one expected there; `wasNone`
// where none was expected.
FileError otherFileAtName(bool wasNone);

// A name that kept changing under the caller, who gave up.
FileError keptChanging();

#endif  // HABITATS_STORAGE_FILES_FILE_ERROR_H_
