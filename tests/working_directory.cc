#include "working_directory.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchWorkingDirectory::ScratchWorkingDirectory() : saved(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "habitats-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  directory = pattern;
  std::filesystem::current_path(directory);
}

ScratchWorkingDirectory::~ScratchWorkingDirectory() {
  std::filesystem::current_path(saved);
  std::error_code ignored;
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(directory, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}
