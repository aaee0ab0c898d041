#ifndef HABITATS_STORAGE_FILE_ERROR_H_
#define HABITATS_STORAGE_FILE_ERROR_H_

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
    kInUse,           // another run of the program holds its lock
    kFailed,          // any other system call on it failed
  };

  Kind kind = kNone;
  std::string reason;   // the failed system call's own words, or what was found
  int systemError = 0;  // the errno of the failed system call; 0 for none

  bool failed() const { return kind != kNone; }
};

// The failure of a system call with the errno `error`.
FileError systemFailure(int error, FileError::Kind kind = FileError::kFailed);

// A file that, after its links, is a folder, a FIFO, a device...
FileError notRegularFile();

// The lock that another run of the program holds.
FileError inUse();

#endif  // HABITATS_STORAGE_FILE_ERROR_H_
