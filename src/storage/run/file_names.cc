/*
 * Derives the names of a file's companions from its path, and tells from a bare name whether it is
 * a backup's or a temporary's. Each matcher strips the prefix that its maker writes and judges
 * only the rest, so a maker and its matcher must change together.
 */
#include "storage/run/file_names.h"

#include <algorithm>
#include <cstdio>

#include "storage/files/file_system.h"
#include "storage/formats/text_lines.h"

namespace fs = std::filesystem;

namespace {

// At most 999999999, which fits even a 32-bit unsigned long, so std::stoul cannot throw for range.
const size_t kMostBackupDigits = 9;
const size_t kRandomDigits = 16;

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True of empty text, unlike isDigits: the caller checks the length first.
bool isLowerHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "PID-ATTEMPT", as earlier versions named their temporaries.
bool isProcessAndAttempt(std::string_view suffix) {
  size_t dash = suffix.find('-');
  // Split at the first dash: "12-3" passes, while "12-" and "1-2-3" fail on what follows it.
  return dash != std::string_view::npos && isDigits(suffix.substr(0, dash)) &&
         isDigits(suffix.substr(dash + 1));
}

std::string temporaryPrefix(const fs::path& target) {
  return joined({".", target.filename().string(), ".tmp-"});
}

}  // namespace

std::string numberedBackupName(unsigned long number) {
  return joined({kBackupFileName, ".", std::to_string(number)});
}

std::optional<unsigned long> numberOfBackup(std::string_view name) {
  const std::string prefix = joined({kBackupFileName, "."});
  if (!name.starts_with(prefix)) {
    return std::nullopt;
  }
  name.remove_prefix(prefix.size());
  if (!isDigits(name) || name.size() > kMostBackupDigits) {
    return std::nullopt;
  }
  return std::stoul(std::string(name));
}

fs::path journalNameFor(const fs::path& target) {
  // A bare "save.dat" has an empty parent path, which adds no separator: "save.dat.journal".
  return target.parent_path() / (target.filename().string() + ".journal");
}

fs::path damagedCopyName(const fs::path& journal, int number) {
  std::string suffix = number == 0 ? "" : std::to_string(number);
  return joined({journal.string(), ".damaged", suffix.empty() ? "" : ".", suffix});
}

fs::path lockFileNameFor(const fs::path& target) {
  return folderOf(target) / joined({".", target.filename().string(), ".lock"});
}

fs::path temporaryNameFor(const fs::path& target, uint64_t random) {
  char digits[kRandomDigits + 1];
  // Padded with zeros, so that 255 gives "00000000000000ff", the fixed length that
  // isTemporaryNameFor requires.
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
  return folderOf(target) / joined({temporaryPrefix(target), digits});
}

bool isTemporaryNameFor(std::string_view name, const fs::path& target) {
  std::string prefix = temporaryPrefix(target);
  if (!name.starts_with(prefix)) {
    return false;
  }
  name.remove_prefix(prefix.size());
  return (name.size() == kRandomDigits && isLowerHexDigits(name)) || isProcessAndAttempt(name);
}
