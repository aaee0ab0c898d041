#ifndef HABITATS_STORAGE_FILE_ERROR_H_
#define HABITATS_STORAGE_FILE_ERROR_H_

#include <string>

// What became of an operation on a file. Every function at the boundary with
// the file system returns one; `kind` is kNone when all went well.
struct FileError {
  enum Kind {
    kNone,
    kMissing,         // the file does not exist, or is a dangling link
    kUnreadable,      // it exists but cannot be opened or read
    kNotRegularFile,  // after its links, a folder, a FIFO, a device...
    kDamaged,         // it holds lines that the load could not turn into homes
    kPartlyWritten,   // it ends before the homes that it counts
    kRewritten,       // the save would write some of its lines differently
    kInUse,           // another run of the program works on it
    kFailed,          // a system call on it failed
  };

  Kind kind = kNone;
  std::string operation;  // what was being done: "open", "write", "save"...
  std::string file;
  std::string reason;   // the failed system call's own reason, or what was found
  int systemError = 0;  // the errno of the failed system call; 0 for none

  bool failed() const { return kind != kNone; }
};

// The failure of `operation` on `file` with the errno `error`, of kind kFailed.
FileError systemFailure(std::string operation, std::string file, int error);

// "cannot OPERATION FILE: REASON", as the program reports it.
std::string describe(const FileError& error);

#endif  // HABITATS_STORAGE_FILE_ERROR_H_
