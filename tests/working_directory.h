#ifndef HABITATS_TESTS_WORKING_DIRECTORY_H_
#define HABITATS_TESTS_WORKING_DIRECTORY_H_

#include <filesystem>
#include <string>
#include <vector>

// While alive, the process works in a new, empty directory, removed after.
class ScratchWorkingDirectory {
 public:
  ScratchWorkingDirectory();
  ~ScratchWorkingDirectory();
  ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
  ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return directory; }

 private:
  std::filesystem::path saved;
  std::filesystem::path directory;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Replaces the file's content with `content`, byte for byte.
void writeFile(const std::filesystem::path& path, const std::string& content);

// Every entry under the working directory, in name order, each as
// "name: content", a link as "name -> target", a folder as "name/".
std::vector<std::string> everyFile();

// The names in `folder`, sorted, as one string: "a b c".
std::string filesIn(const std::filesystem::path& folder);

#endif  // HABITATS_TESTS_WORKING_DIRECTORY_H_
