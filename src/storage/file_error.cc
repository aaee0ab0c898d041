#include "storage/file_error.h"

#include <cstring>

FileError systemFailure(int error, FileError::Kind kind) {
  return {kind, std::strerror(error), error};
}

FileError notRegularFile() { return {FileError::kNotRegularFile, "not a regular file"}; }

FileError inUse() { return {FileError::kInUse, "another run of habitats is using it"}; }

FileError outOfMemory() { return {FileError::kNoSpace, "Cannot allocate memory"}; }
