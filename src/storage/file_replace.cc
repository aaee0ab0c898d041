#include "storage/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "storage/system_file.h"
#include "storage/text_lines.h"

namespace fs = std::filesystem;

namespace {

const size_t kCopyChunkSize = size_t{1} << 20;

// Temporary files are named ".NAME.tmp-PID-ATTEMPT", NAME being the file's.
std::string temporaryPrefix(const fs::path& target) {
  return joined({".", target.filename().string(), ".tmp-"});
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
  std::string prefix = temporaryPrefix(target) + std::to_string(processId()) + "-";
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

// Gives the new file the owner, where this user may, and the permission bits
// of `like`, then its content.
FileError fillTemporary(const Descriptor& file, const std::optional<struct stat>& like,
                        const ContentSource& nextChunk) {
  FileError failure;
  if (like) {
    // The owner first, since a change of owner may clear set-id bits.
    FileError owned = setOwner(file, *like);
    if (owned.failed() && owned.systemError != EPERM) {
      failure = owned;
    }
  }
  if (!failure.failed()) {
    failure = setPermissions(file, like ? like->st_mode & 07777 : defaultFileMode());
  }
  if (!failure.failed()) {
    failure = writeContent(file, nextChunk);
  }
  return failure;
}

using Naming = FileError (*)(const fs::path& from, const fs::path& to);

// Fills the new file `temporary`, made beside `target`, and gives it the
// name `target` with `name`, once `beforeNaming` has been told of it; on
// failure removes it.
FileError fillAndName(Descriptor file, const fs::path& temporary, const fs::path& target,
                      const std::optional<struct stat>& like, const ContentSource& nextChunk,
                      Naming name, const BeforeReplacing& beforeNaming) {
  FileError failure = fillTemporary(file, like, nextChunk);
  std::optional<struct stat> filled = statusOfOpen(file);
  if (!failure.failed()) {
    failure = filled ? syncAndClose(std::move(file)) : systemFailure(EBADF);
  }
  if (!failure.failed() && beforeNaming) {
    beforeNaming({*filled, std::nullopt});
  }
  if (!failure.failed()) {
    failure = name(temporary, target);
  }
  if (failure.failed()) {
    // The failure already found is the one that matters.
    static_cast<void>(removeIfPresent(temporary));
  }
  return failure;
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
FileError writeInPlace(const fs::path& target, const ContentSource& nextChunk,
                       const BeforeReplacing& beforeWriting) {
  std::string content;
  FileError failure = wholeContent(nextChunk, content);
  Descriptor file;
  if (!failure.failed()) {
    failure = openForWriting(target, file);
  }
  if (!failure.failed()) {
    failure = reserveSpace(file, content.size());
  }
  std::optional<struct stat> existing = failure.failed() ? std::nullopt : statusOfOpen(file);
  if (existing && beforeWriting) {
    beforeWriting({*existing, content});
  }
  if (!failure.failed()) {
    failure = writeAll(file, content);
  }
  if (!failure.failed()) {
    failure = truncateTo(file, content.size());
  }
  return failure.failed() ? failure : syncAndClose(std::move(file));
}

// Whether `target` may be rewritten in place after the failure to make a new
// file beside it: the folder refuses new files, but the file exists.
bool mayRewriteInPlace(const FileError& creation, const fs::path& target) {
  bool refused = creation.systemError == EACCES || creation.systemError == EPERM;
  return refused && statusOf(target).has_value();
}

// Why `target` cannot be replaced, whatever the folder allows: it is not a
// regular file, or this user may not write it.
FileError checkKindAndAccess(const fs::path& target) {
  std::optional<struct stat> status = statusOf(target);
  if (!status) {
    return {};
  }
  if (!S_ISREG(status->st_mode)) {
    return notRegularFile();
  }
  // Renaming would replace a file that the user may not write; refuse as
  // writing it in place would.
  return mayWrite(target);
}

// Whether the sticky bit of its folder keeps this user from renaming a new
// file over `target`: another user's file, in a folder that is not this
// user's either.
bool stickyFolderForbidsReplacing(const fs::path& target) {
  std::optional<struct stat> folder = statusOf(folderOf(target));
  std::optional<struct stat> file = statusOf(target);
  uid_t user = userId();
  return folder && file && (folder->st_mode & S_ISVTX) != 0 && user != 0 && file->st_uid != user &&
         folder->st_uid != user;
}

// Finds the file that `path` finally names, and why it cannot be replaced
// whatever the folder allows.
FileError findReplaceable(const fs::path& path, fs::path& target) {
  FileError failure = followLinks(path, target);
  return failure.failed() ? failure : checkKindAndAccess(target);
}

}  // namespace

FileError replaceFile(const fs::path& path, const ContentSource& nextChunk,
                      const fs::path& permissionsFrom, const BeforeReplacing& beforeReplacing) {
  fs::path target;
  FileError failure = findReplaceable(path, target);
  if (failure.failed()) {
    return failure;
  }
  if (stickyFolderForbidsReplacing(target)) {
    return writeInPlace(target, nextChunk, beforeReplacing);
  }
  fs::path temporary;
  Descriptor file;
  failure = createTemporary(target, temporary, file);
  if (failure.failed()) {
    if (mayRewriteInPlace(failure, target)) {
      return writeInPlace(target, nextChunk, beforeReplacing);
    }
    return failure;
  }
  std::optional<struct stat> like = statusOf(permissionsFrom);
  if (!like) {
    like = statusOf(target);
  }
  failure =
      fillAndName(std::move(file), temporary, target, like, nextChunk, renameFile, beforeReplacing);
  if (failure.failed()) {
    return failure;
  }
  // Until the folder is synced, a power cut may undo the rename. A folder
  // that may not be read cannot be synced at all, which is no failure of
  // this save.
  FileError synced = syncFolder(folderOf(target));
  return synced.kind == FileError::kUnreadable ? FileError() : synced;
}

FileError writeNewFile(const fs::path& path, const ContentSource& nextChunk,
                       const std::optional<struct stat>& like) {
  fs::path temporary;
  Descriptor file;
  FileError failure = createTemporary(path, temporary, file);
  if (failure.failed()) {
    return failure;
  }
  failure =
      fillAndName(std::move(file), temporary, path, like, nextChunk, renameWithoutReplacing, {});
  if (!failure.failed()) {
    // The name is given: a folder that cannot be synced does not undo it,
    // and the content is already durable, so the file stands.
    static_cast<void>(syncFolder(folderOf(path)));
  }
  return failure;
}

FileError copyToNewFile(const fs::path& from, const fs::path& to) {
  Descriptor source;
  FileError failure = openForReading(from, source);
  if (failure.failed()) {
    return failure;
  }
  return writeNewFile(
      to, [&source](std::string& chunk) { return readInto(source, chunk, kCopyChunkSize); },
      statusOf(from));
}

FileError checkCreatable(const fs::path& path) {
  fs::path temporary;
  Descriptor file;
  FileError failure = createTemporary(path, temporary, file);
  if (!failure.failed()) {
    // A leftover is removed by the next run.
    static_cast<void>(removeIfPresent(temporary));
  }
  return failure;
}

FileError checkReplaceable(const fs::path& path) {
  fs::path target;
  FileError failure = findReplaceable(path, target);
  if (failure.failed()) {
    return failure;
  }
  if (stickyFolderForbidsReplacing(target)) {
    return {};
  }
  failure = checkCreatable(target);
  return mayRewriteInPlace(failure, target) ? FileError() : failure;
}

FileError removeLeftoverTemporaries(const fs::path& path) {
  fs::path target = resolveLinks(path);
  std::string prefix = temporaryPrefix(target);
  std::vector<std::string> names;
  FileError failure = namesIn(folderOf(target), names);
  for (const std::string& name : names) {
    fs::path leftover = folderOf(target) / name;
    std::optional<struct stat> status = linkStatusOf(leftover);
    if (!failure.failed() && isTemporaryName(name, prefix) && status && S_ISREG(status->st_mode)) {
      failure = removeIfPresent(leftover);
    }
  }
  return failure;
}
