#include "storage/file_error.h"

// The texts are the C library's own for these failures, as the failed
// system call would have given them.

FileError notRegularFile() { return {FileError::kNotRegularFile, "not a regular file"}; }

FileError inUse() { return {FileError::kInUse, "another run of habitats is using it"}; }

FileError outOfMemory() { return {FileError::kFailed, "Cannot allocate memory"}; }

FileError lostTrack() { return {FileError::kFailed, "Bad file descriptor"}; }

FileError keptChanging() { return {FileError::kFailed, "Resource temporarily unavailable"}; }
