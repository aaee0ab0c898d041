#include "storage/file_error.h"

#include <cstring>
#include <utility>

FileError systemFailure(std::string operation, std::string file, int error) {
  return {FileError::kFailed, std::move(operation), std::move(file), std::strerror(error), error};
}

std::string describe(const FileError& error) {
  std::string text = "cannot ";
  return text.append(error.operation)
      .append(" ")
      .append(error.file)
      .append(": ")
      .append(error.reason);
}
