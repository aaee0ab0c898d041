/*
 * Gives tests a temporary folder as their current directory, and helpers to write files, read them
 * and list them as text. The current directory belongs to the whole process, so two of these
 * objects must not overlap in different threads, and nested ones must end in reverse order.
 */
#include "working_directory.h"

#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

// Remembers the old directory before changing it. Both branches fill in the X's of `pattern` in
// place, so afterwards it holds the real path.
ScratchWorkingDirectory::ScratchWorkingDirectory() : saved(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "habitats-test-XXXXXX").string();
#ifdef _WIN32
  // No mkdtemp: _mktemp_s makes a free name, which create_directory then
  // takes or refuses.
  if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0 ||
      !std::filesystem::create_directory(pattern)) {
    throw std::runtime_error("cannot make a scratch directory");
  }
#else
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
#endif
  directory = pattern;
  std::filesystem::current_path(directory);
}

ScratchWorkingDirectory::~ScratchWorkingDirectory() {
  // Leaves the folder first, because Windows does not remove a process's current directory.
  std::filesystem::current_path(saved);
  std::error_code ignored;
  // A test may have taken away its own rights to the folder, and without them its entries could
  // not be removed. The error_code forms keep these two calls from throwing in a destructor.
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(directory, ignored);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  // The temporary stream closes at the end of the statement, so the content can be read back on
  // return.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> everyFile() {
  std::map<std::string, std::string> byName;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    std::string name = entry.path().lexically_relative(".").string();
    // Asked before is_directory, which follows links and would list a link to a folder as a
    // folder.
    if (entry.is_symlink()) {
      byName[name] = name + " -> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      byName[name] = name + "/";
    } else {
      byName[name] = name + ": " + readFile(entry.path());
    }
  }
  std::vector<std::string> entries;
  // Ordered by path, with entries such as "a: one", "folder/" or "link -> a".
  for (const auto& [name, entry] : byName) {
    entries.push_back(entry);
  }
  return entries;
}

// Looks at one level only; "old" and "taken" give "old taken", and an empty folder gives "".
std::string filesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : " ") + name;
  }
  return text;
}
