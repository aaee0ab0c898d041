#ifndef HABITATS_TESTS_STORAGE_FINDING_OF_H_
#define HABITATS_TESTS_STORAGE_FINDING_OF_H_

#include <string>

#include "storage/files/file_error.h"

// A failure's finding and its data, or the system's words where it holds no
// finding; "ok" for none. The tests of storage compare these, never the
// app's wording of them, so a reworded message fails none of them.
inline std::string findingOf(const FileError& error) {
  static const char* const kFindings[] = {
      "",
      "not regular",
      "folder",
      "link",
      "link at ",
      "others' link",
      "others' file",
      "another run",
      "name taken",
      "name taken from none",
      "changed",
      "this program ",
      "process ",
      "unknown ",
      "acl changing",
      "acl not copied",
      "folder not lockable",
      "non-file at ",
  };
  static const char* const kUnknowns[] = {"",         "locks unreadable", "out of view",
                                          "not told", "file gone",        "none shown"};
  if (!error.failed()) {
    return "ok";
  }
  std::string found =
      error.finding == FileError::kNoFinding ? error.reason : kFindings[error.finding];
  switch (error.finding) {
    case FileError::kLinkAtNotFollowed:
    case FileError::kNonFileAtNotFollowed:
      found += error.found;
      break;
    case FileError::kHeldByThisProgram:
      found += std::to_string(error.holderId);
      break;
    case FileError::kHeldByProcess:
      found += std::to_string(error.holderId) + " " + error.holderCommand + " on " + error.found;
      break;
    case FileError::kHeldByUnknown:
      found += std::string("on ") + error.found + ": " + kUnknowns[error.holderUnknown];
      break;
    default:
      break;
  }
  if (!error.lockFile.empty()) {
    found = (error.lockFileNotMade ? "not made " : "refused ") + error.lockFile + ": " + found;
  }
  return found;
}

#endif  // HABITATS_TESTS_STORAGE_FINDING_OF_H_
