/*
 * Builds the errors that storage returns, in two forms: a finding of the program's own, with an
 * empty reason, or a reason in words with no finding. Either can then pass through during, which
 * adds the step and the file names.
 */
#include "storage/files/file_error.h"

#include <utility>

FileError during(FileError failure, FileError::Operation operation,
                 const std::filesystem::path& file, const std::filesystem::path& newName) {
  // The first step named stays, so callers further up may wrap the error again without hiding
  // where it arose.
  if (failure.failed() && failure.operation == FileError::kUnnamed) {
    failure.operation = operation;
    failure.file = file.lexically_normal().string();
    failure.newName = newName.lexically_normal().string();
  }
  return failure;
}

FileError foundThat(FileError::Kind kind, FileError::Finding finding, std::string found) {
  FileError failure{kind, ""};
  failure.finding = finding;
  failure.found = std::move(found);
  return failure;
}

// Starts from a new error, so the file names and lock details fall back to their defaults along
// with the step.
FileError reasonOnly(FileError::Kind kind, const FileError& from) {
  FileError failure = foundThat(kind, from.finding, from.found);
  failure.reason = from.reason;
  return failure;
}

FileError notRegularFile() { return foundThat(FileError::kNotRegularFile, FileError::kNotRegular); }

FileError linkNotFollowed() {
  return foundThat(FileError::kNotRegularFile, FileError::kLinkNotFollowed);
}

FileError inUse() { return foundThat(FileError::kInUse, FileError::kAnotherRun); }

// The kind is kReplaced either way; `wasNone` changes only the finding.
FileError otherFileAtName(bool wasNone) {
  return foundThat(FileError::kReplaced,
                   wasNone ? FileError::kNameTakenFromNone : FileError::kNameTaken);
}

FileError changedWhileRead() { return foundThat(FileError::kFailed, FileError::kChangedWhileRead); }

// The C library's own words for these failures, as a failed system call
// would have given them.

FileError outOfMemory() { return {FileError::kFailed, "Cannot allocate memory"}; }

FileError lostTrack() { return {FileError::kFailed, "Bad file descriptor"}; }

FileError keptChanging() { return {FileError::kFailed, "Resource temporarily unavailable"}; }
