#include "storage/files/file_error.h"

FileError during(FileError failure, FileError::Operation operation,
                 const std::filesystem::path& file, const std::filesystem::path& newName) {
  if (failure.failed() && failure.operation == FileError::kUnnamed) {
    failure.operation = operation;
    failure.file = file.lexically_normal().string();
    failure.newName = newName.lexically_normal().string();
  }
  return failure;
}

FileError notRegularFile() { return {FileError::kNotRegularFile, "not a regular file"}; }

FileError inUse() { return {FileError::kInUse, "another run of habitats is using it"}; }

FileError otherFileAtName(bool wasNone) {
  return {FileError::kReplaced, wasNone ? "a file has taken the name, which named none"
                                        : "another file has taken the name"};
}

FileError changedWhileRead() { return {FileError::kFailed, "it changed while it was read"}; }

// The C library's own words for these failures, as a failed system call
// would have given them.

FileError outOfMemory() { return {FileError::kFailed, "Cannot allocate memory"}; }

FileError lostTrack() { return {FileError::kFailed, "Bad file descriptor"}; }

FileError keptChanging() { return {FileError::kFailed, "Resource temporarily unavailable"}; }
