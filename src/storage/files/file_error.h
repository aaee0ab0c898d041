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

  // What the program itself found, where no system call failed; the app
  // words it. `found` names the file that a finding is about.
  enum Finding {
    kNoFinding,             // the failure is the system's, in `reason`
    kNotRegular,            // not a regular file
    kIsFolder,              // a folder, where Windows says so
    kLinkNotFollowed,       // a link, which is not followed
    kLinkAtNotFollowed,     // a link at `found`, which is not followed
    kOthersLinkInShared,    // another user's link in a folder that others may write
    kOthersFileInShared,    // another user's file in a folder that all may write
    kAnotherRun,            // another run of the program holds the lock
    kNameTaken,             // another file has taken the name
    kNameTakenFromNone,     // a file has taken the name, which named none
    kChangedWhileRead,      // the file changed while it was read
    kHeldByThisProgram,     // another run, `holderId`, holds the lock
    kHeldByProcess,         // `holderId`, named `holderCommand`, holds the lock on `found`
    kHeldByUnknown,         // an unknown process holds the lock on `found`, as `holderUnknown` says
    kAclKeptChanging,       // the file's ACL kept changing while it was copied
    kAclNotCopied,          // an ACL, which Windows does not copy
    kFolderNotLockable,     // a folder, which Windows cannot lock
    kNonFileAtNotFollowed,  // a link or other non-file at `found`, which is not followed
  };

  // Why the holder of a lock cannot be told.
  enum HolderUnknown {
    kHolderKnown,
    kLocksUnreadable,  // the system's list of locks cannot be read
    kHolderOutOfView,  // its process is not in this one's view
    kHolderNotTold,    // the system does not say who holds a lock
    kLockedFileGone,   // the locked file can no longer be examined
    kNoHolderShown,    // no holder is shown any more
  };

  Kind kind = kNone;
  std::string reason;  // the failed call's own words, where the system gave them
  Operation operation = kUnnamed;
  std::string file{};
  std::string newName{};
  bool keepingBackup = false;  // it failed to keep save.dat's old bytes as save.dat.bak
  Finding finding = kNoFinding;
  std::string found{};  // for a lock, empty where it is its folder's
  long holderId = 0;
  std::string holderCommand{};
  HolderUnknown holderUnknown = kHolderKnown;
  std::string lockFile{};        // the lock file that refused, where it did
  bool lockFileNotMade = false;  // its folder refused to make `lockFile`

  bool failed() const { return kind != kNone; }
};

// `failure`, named the failure of `operation` on `file` (renamed to
// `newName`), where it failed and no step is named yet; else as it is. The
// names are kept as a user would write them: "./a" as "a".
FileError during(FileError failure, FileError::Operation operation,
                 const std::filesystem::path& file, const std::filesystem::path& newName = {});

// A failure of `kind` for what the program found, `finding`, about the
// file named `found`, if any.
FileError foundThat(FileError::Kind kind, FileError::Finding finding, std::string found = {});

// `from`'s reason and finding alone, as a failure of `kind`: the step that
// failed is not carried over.
FileError reasonOnly(FileError::Kind kind, const FileError& from);

// A file that, after its links, is a folder, a FIFO, a device...
FileError notRegularFile();

// A link, where a file was opened without following links.
FileError linkNotFollowed();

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
