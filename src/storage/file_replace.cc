#include "storage/file_replace.h"

#include <optional>
#include <utility>
#include <vector>

#include "storage/file_names.h"

namespace fs = std::filesystem;

namespace {

const size_t kCopyChunkSize = size_t{1} << 20;

// Creates a new, empty file with a unique name beside `target`.
FileError createTemporary(FileSystem& files, const fs::path& target, fs::path& created,
                          File& file) {
  long processId = files.processId();
  FileError failure;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = temporaryNameFor(target, processId, attempt);
    failure = files.createExclusively(candidate, file);
    if (!failure.failed()) {
      created = candidate;
      return {};
    }
    if (failure.kind != FileError::kExists) {
      break;
    }
  }
  return failure;
}

FileError writeContent(OpenFile& file, const ContentSource& nextChunk) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    FileError failure = nextChunk(chunk);
    if (failure.failed() || chunk.empty()) {
      return failure;
    }
    failure = file.write(chunk);
    if (failure.failed()) {
      return failure;
    }
  }
}

// Gives the new file the owner, where this user may, and the permission bits
// of `like`, then its content.
FileError fillTemporary(FileSystem& files, OpenFile& file, const std::optional<FileStatus>& like,
                        const ContentSource& nextChunk) {
  FileError failure;
  if (like) {
    // The owner first, since a change of owner may clear set-id bits.
    FileError owned = file.setOwner(like->ownerId);
    if (owned.failed() && owned.kind != FileError::kPermission) {
      failure = owned;
    }
  }
  if (!failure.failed()) {
    failure = file.setPermissions(like ? like->permissions : files.defaultPermissions());
  }
  if (!failure.failed()) {
    failure = writeContent(file, nextChunk);
  }
  return failure;
}

using Naming = FileError (FileSystem::*)(const fs::path& from, const fs::path& to);

// What the new file is to be.
struct NewFile {
  const fs::path& temporary;
  const fs::path& target;
  const std::optional<FileStatus>& like;
};

// Fills the new file `made.temporary` and gives it the name `made.target`
// with `name`, once `beforeNaming` has been told of it; on failure removes
// it.
FileError fillAndName(FileSystem& files, File file, const NewFile& made,
                      const ContentSource& nextChunk, Naming name,
                      const BeforeReplacing& beforeNaming) {
  FileError failure = fillTemporary(files, *file, made.like, nextChunk);
  std::optional<FileStatus> filled = file->status();
  if (!failure.failed()) {
    failure = filled ? syncAndClose(std::move(file)) : lostTrack();
  }
  if (!failure.failed() && beforeNaming) {
    failure = beforeNaming({*filled, std::nullopt});
  }
  if (!failure.failed()) {
    failure = (files.*name)(made.temporary, made.target);
  }
  if (failure.failed()) {
    // The failure already found is the one that matters.
    static_cast<void>(files.removeIfPresent(made.temporary));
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
// fits; a crash during the writes can still leave the file torn, which only
// a copy of the content kept elsewhere (by `beforeWriting`) can mend.
FileError writeInPlace(FileSystem& files, const fs::path& target, const ContentSource& nextChunk,
                       const BeforeReplacing& beforeWriting) {
  std::string content;
  FileError failure = wholeContent(nextChunk, content);
  File file;
  if (!failure.failed()) {
    failure = files.openForWriting(target, file);
  }
  if (!failure.failed()) {
    failure = file->reserveSpace(content.size());
  }
  std::optional<FileStatus> existing;
  if (!failure.failed()) {
    existing = file->status();
    failure = existing ? FileError() : lostTrack();
  }
  if (!failure.failed() && beforeWriting) {
    failure = beforeWriting({*existing, content});
  }
  if (!failure.failed()) {
    failure = file->write(content);
  }
  if (!failure.failed()) {
    failure = file->truncate(content.size());
  }
  return failure.failed() ? failure : syncAndClose(std::move(file));
}

// Whether `target` may be rewritten in place after the failure to make a new
// file beside it: the folder refuses new files, but the file exists.
bool mayRewriteInPlace(FileSystem& files, const FileError& creation, const fs::path& target) {
  return creation.kind == FileError::kPermission && files.statusOf(target).has_value();
}

// Why `target` cannot be replaced, whatever the folder allows: it is not a
// regular file, or this user may not write it.
FileError checkKindAndAccess(FileSystem& files, const fs::path& target) {
  std::optional<FileStatus> status = files.statusOf(target);
  if (!status) {
    return {};
  }
  if (status->kind != FileKind::kRegular) {
    return notRegularFile();
  }
  // Renaming would replace a file that the user may not write; refuse as
  // writing it in place would.
  return files.mayWrite(target);
}

// Finds the file that `path` finally names, and why it cannot be replaced
// whatever the folder allows.
FileError findReplaceable(FileSystem& files, const fs::path& path, fs::path& target) {
  FileError failure = files.followLinks(path, target);
  return failure.failed() ? failure : checkKindAndAccess(files, target);
}

}  // namespace

FileError replaceFile(FileSystem& files, const fs::path& path, const ContentSource& nextChunk,
                      const fs::path& permissionsFrom, const BeforeReplacing& beforeReplacing) {
  fs::path target;
  FileError failure = findReplaceable(files, path, target);
  if (failure.failed()) {
    return failure;
  }
  if (files.forbidsReplacing(target)) {
    return writeInPlace(files, target, nextChunk, beforeReplacing);
  }
  fs::path temporary;
  File file;
  failure = createTemporary(files, target, temporary, file);
  if (failure.failed()) {
    if (mayRewriteInPlace(files, failure, target)) {
      return writeInPlace(files, target, nextChunk, beforeReplacing);
    }
    return failure;
  }
  std::optional<FileStatus> like = files.statusOf(permissionsFrom);
  if (!like) {
    like = files.statusOf(target);
  }
  failure = fillAndName(files, std::move(file), {temporary, target, like}, nextChunk,
                        &FileSystem::renameFile, beforeReplacing);
  if (failure.failed()) {
    return failure;
  }
  // Until the folder is synced, a power cut may undo the rename. A folder
  // that may not be read cannot be synced at all, which is no failure of
  // this save.
  FileError synced = files.syncFolder(folderOf(target));
  return synced.kind == FileError::kUnreadable ? FileError() : synced;
}

FileError writeNewFile(FileSystem& files, const fs::path& path, const ContentSource& nextChunk,
                       const std::optional<FileStatus>& like) {
  fs::path temporary;
  File file;
  FileError failure = createTemporary(files, path, temporary, file);
  if (failure.failed()) {
    return failure;
  }
  failure = fillAndName(files, std::move(file), {temporary, path, like}, nextChunk,
                        &FileSystem::renameWithoutReplacing, {});
  if (!failure.failed()) {
    // The name is given: a folder that cannot be synced does not undo it,
    // and the content is already durable, so the file stands.
    static_cast<void>(files.syncFolder(folderOf(path)));
  }
  return failure;
}

FileError copyToNewFile(FileSystem& files, const fs::path& from, const fs::path& to) {
  File source;
  FileError failure = files.openForReading(from, source);
  if (failure.failed()) {
    return failure;
  }
  return writeNewFile(
      files, to, [&source](std::string& chunk) { return source->read(chunk, kCopyChunkSize); },
      files.statusOf(from));
}

FileError checkCreatable(FileSystem& files, const fs::path& path) {
  fs::path temporary;
  File file;
  FileError failure = createTemporary(files, path, temporary, file);
  if (!failure.failed()) {
    // A leftover is removed by the next run.
    static_cast<void>(files.removeIfPresent(temporary));
  }
  return failure;
}

FileError checkReplaceable(FileSystem& files, const fs::path& path, bool* inPlace) {
  fs::path target;
  FileError failure = findReplaceable(files, path, target);
  bool rewritten = !failure.failed() && files.forbidsReplacing(target);
  if (!failure.failed() && !rewritten) {
    failure = checkCreatable(files, target);
    rewritten = mayRewriteInPlace(files, failure, target);
  }
  if (inPlace != nullptr) {
    *inPlace = rewritten;
  }
  return rewritten ? FileError() : failure;
}

FileError removeLeftoverTemporaries(FileSystem& files, const fs::path& path) {
  fs::path target = files.resolveLinks(path);
  std::vector<std::string> names;
  FileError failure = files.namesIn(folderOf(target), names);
  for (const std::string& name : names) {
    fs::path leftover = folderOf(target) / name;
    std::optional<FileStatus> status = files.linkStatusOf(leftover);
    if (!failure.failed() && isTemporaryNameFor(name, target) && status &&
        status->kind == FileKind::kRegular) {
      failure = files.removeIfPresent(leftover);
    }
  }
  return failure;
}
