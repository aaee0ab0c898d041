#include "storage/files/proc_locks.h"

#include <sys/sysmacros.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Reads `text` whole as a number in `base`.
template <typename Number>
bool parseWhole(std::string_view text, Number& number, int base = 10) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number, base);
  return error == std::errc() && stop == end && !text.empty();
}

// Whether `file`, a lock's "MAJOR:MINOR:INODE" with the device in
// hexadecimal, names the file `inode` on `major`:`minor`.
bool namesFile(std::string_view file, unsigned major, unsigned minor, uint64_t inode) {
  size_t first = file.find(':');
  if (first == std::string_view::npos) {
    return false;
  }
  size_t second = file.find(':', first + 1);
  if (second == std::string_view::npos) {
    return false;
  }
  unsigned fileMajor = 0;
  unsigned fileMinor = 0;
  uint64_t fileInode = 0;
  return parseWhole(file.substr(0, first), fileMajor, 16) &&
         parseWhole(file.substr(first + 1, second - first - 1), fileMinor, 16) &&
         parseWhole(file.substr(second + 1), fileInode) && fileMajor == major &&
         fileMinor == minor && fileInode == inode;
}

// The program that the process `process` ("self" for this one) runs, by the
// name of its executable; nothing where it cannot be read, as for another
// user's process.
std::optional<std::string> executableOf(const std::string& process) {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/" + process + "/exe", error);
  if (error) {
    return std::nullopt;
  }
  std::string name = executable.filename().string();
  const std::string_view kDeleted = " (deleted)";  // an executable replaced since it started
  if (name.ends_with(kDeleted)) {
    name.resize(name.size() - kDeleted.size());
  }
  return name;
}

// The command name of the process `process`, which any user may read; empty
// when it cannot be read, as when the process is gone.
std::string commandOf(const std::string& process) {
  std::ifstream file("/proc/" + process + "/comm");
  std::string command;
  std::getline(file, command);
  return command;
}

}  // namespace

std::optional<long> flockHolderIn(std::string_view locks, unsigned major, unsigned minor,
                                  uint64_t inode) {
  // Each lock is a line such as "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953729 0 EOF";
  // a process waiting for it has a line of its own, with "->" after the number.
  std::istringstream lines{std::string(locks)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number;
    std::string type;
    std::string mode;
    std::string access;
    std::string process;
    std::string file;
    fields >> number >> type >> mode >> access >> process >> file;
    long processId = 0;
    if (type == "FLOCK" && parseWhole(process, processId) && namesFile(file, major, minor, inode)) {
      return processId;
    }
  }
  return std::nullopt;
}

LockHolder flockHolderOf(uint64_t device, uint64_t inode) {
  LockHolder holder;
  std::ifstream file("/proc/locks");
  if (!file) {
    holder.unknownBecause = FileError::kLocksUnreadable;
    return holder;
  }
  std::string locks{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto system = static_cast<dev_t>(device);
  std::optional<long> processId = flockHolderIn(locks, major(system), minor(system), inode);
  if (!processId) {
    holder.kind = LockHolder::kNobody;
    return holder;
  }
  if (*processId <= 0) {
    holder.unknownBecause = FileError::kHolderOutOfView;
    return holder;
  }
  holder.processId = *processId;
  std::string process = std::to_string(*processId);
  holder.command = commandOf(process);
  std::optional<std::string> executable = executableOf(process);
  std::optional<std::string> ownExecutable = executableOf("self");
  bool runsThisProgram = executable && ownExecutable ? *executable == *ownExecutable
                                                     : holder.command == commandOf("self");
  holder.kind = runsThisProgram ? LockHolder::kThisProgram : LockHolder::kOtherProcess;
  return holder;
}
