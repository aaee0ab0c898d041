#include "storage/file_replace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "storage/system_file.h"

namespace fs = std::filesystem;

namespace {

const size_t kCopyChunkSize = size_t{1} << 20;

// Temporary files are named ".NAME.tmp-PID-ATTEMPT", NAME being the file's.
// Built by appending: GCC 12 at -O3 misreads `"." + std::string` as an
// overlapping copy and warns with -Wrestrict.
std::string temporaryPrefix(const fs::path& target) {
  std::string prefix = ".";
  return prefix.append(target.filename().string()).append(".tmp-");
}

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) {
    return false;
  }
  name.remove_prefix(prefix.size());
  size_t dash = name.find('-');
  return dash != std::string_view::npos && isDigits(name.substr(0, dash)) &&
         isDigits(name.substr(dash + 1));
}

// Creates a new, empty file with a unique name beside `target`.
FileError createTemporary(const fs::path& target, fs::path& created, Descriptor& file) {
  std::string prefix = temporaryPrefix(target) + std::to_string(::getpid()) + "-";
  FileError failure;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folderOf(target) / (prefix + std::to_string(attempt));
    failure = createExclusively(candidate, file);
    if (!failure.failed()) {
      created = candidate;
      return {};
    }
    if (failure.systemError != EEXIST) {
      break;
    }
  }
  return failure;
}

FileError writeContent(const Descriptor& file, const ContentSource& nextChunk) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    FileError failure = nextChunk(chunk);
    if (failure.failed() || chunk.empty()) {
      return failure;
    }
    failure = writeAll(file, chunk);
    if (failure.failed()) {
      return failure;
    }
  }
}

// Gives the new file its permission bits and content and makes it durable.
FileError fillTemporary(Descriptor file, std::optional<mode_t> mode,
                        const ContentSource& nextChunk) {
  FileError failure = mode ? setPermissions(file, *mode) : FileError();
  if (!failure.failed()) {
    failure = writeContent(file, nextChunk);
  }
  return failure.failed() ? failure : syncAndClose(std::move(file));
}

FileError wholeContent(const ContentSource& nextChunk, std::string& content) {
  std::string chunk;
  do {
    chunk.clear();
    FileError failure = nextChunk(chunk);
    if (failure.failed()) {
      return failure;
    }
    content += chunk;
  } while (!chunk.empty());
  return {};
}

// Rewrites `target` itself, for a folder that refuses new files. The whole
// new content is made first, so that nothing of the old changes unless it
// fits; a crash during the writes can still leave the file cut short.
FileError writeInPlace(const fs::path& target, const ContentSource& nextChunk) {
  std::string content;
  FileError failure = wholeContent(nextChunk, content);
  Descriptor file;
  if (!failure.failed()) {
    failure = openForWriting(target, file);
  }
  if (!failure.failed()) {
    failure = reserveSpace(file, content.size());
  }
  if (!failure.failed()) {
    failure = writeAll(file, content);
  }
  if (!failure.failed()) {
    failure = truncateTo(file, content.size());
  }
  return failure.failed() ? failure : syncAndClose(std::move(file));
}

bool refusedForPermission(const FileError& failure) {
  return failure.systemError == EACCES || failure.systemError == EPERM;
}

}  // namespace

FileError replaceFile(const fs::path& path, const ContentSource& nextChunk,
                      const fs::path& permissionsFrom) {
  FileError failure = checkReplaceable(path);
  if (failure.failed()) {
    return failure;
  }
  fs::path target = resolveLinks(path);
  fs::path temporary;
  Descriptor file;
  failure = createTemporary(target, temporary, file);
  if (failure.failed()) {
    std::error_code error;
    if (refusedForPermission(failure) && fs::exists(fs::status(target, error))) {
      return writeInPlace(target, nextChunk);
    }
    return failure;
  }

  std::optional<mode_t> mode = permissionBits(permissionsFrom);
  if (!mode) {
    mode = permissionBits(target);
  }
  failure = fillTemporary(std::move(file), mode, nextChunk);
  if (!failure.failed()) {
    failure = renameFile(temporary, target);
  }
  if (failure.failed()) {
    std::error_code ignored;  // the failure already reported is the one that matters
    fs::remove(temporary, ignored);
    return failure;
  }
  // The rename has happened: a folder that cannot be synced does not undo
  // it, and the new content is already durable, so the save stands.
  static_cast<void>(syncFolder(folderOf(target)));
  return {};
}

FileError copyFile(const fs::path& from, const fs::path& to) {
  Descriptor source;
  FileError failure = openForReading(from, source);
  if (failure.failed()) {
    return failure;
  }
  return replaceFile(
      to, [&source](std::string& chunk) { return readInto(source, chunk, kCopyChunkSize); }, from);
}

FileError checkReplaceable(const fs::path& path) {
  fs::path target = resolveLinks(path);
  std::error_code error;
  fs::file_status status = fs::status(target, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      return notRegularFile();
    }
    // Renaming would replace a file that the user may not write; refuse as
    // writing it in place would.
    return mayWrite(target);
  }
  return mayCreateIn(folderOf(target));
}

FileError removeLeftoverTemporaries(const fs::path& path) {
  fs::path target = resolveLinks(path);
  std::string prefix = temporaryPrefix(target);
  std::error_code error;
  fs::directory_iterator entry(folderOf(target), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const fs::path& name = entry->path();
    std::error_code removal;
    if (isTemporaryName(name.filename().string(), prefix) &&
        fs::is_regular_file(fs::symlink_status(name, removal)) && !fs::remove(name, removal) &&
        removal) {
      return systemFailure(removal.value());
    }
  }
  return error ? systemFailure(error.value()) : FileError();
}
