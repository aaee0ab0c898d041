#ifndef HABITATS_STORAGE_RUN_STORAGE_REPORT_H_
#define HABITATS_STORAGE_RUN_STORAGE_REPORT_H_

#include <optional>
#include <string>
#include <vector>

// What a step of the storage found: the lines to say on standard error, in
// order, without their line ends, and whether the run must end, with which
// exit status.
struct StorageReport {
  std::vector<std::string> messages;
  std::optional<int> endStatus;
};

#endif  // HABITATS_STORAGE_RUN_STORAGE_REPORT_H_
