#include "storage/run/file_replace.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/run/file_names.h"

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

// Removes from `folder` the temporaries of `targets`, which are in it. A
// name is examined only once it is a temporary's, so that a folder of many
// other files costs one listing.
FileError removeTemporariesIn(FileSystem& files, const fs::path& folder,
                              const std::vector<fs::path>& targets) {
  std::vector<std::string> names;
  FileError failure = files.namesIn(folder, names);
  for (const std::string& name : names) {
    if (std::none_of(targets.begin(), targets.end(), [&name](const fs::path& target) {
          return isTemporaryNameFor(name, target);
        })) {
      continue;
    }
    std::optional<FileStatus> status = files.linkStatusOf(folder / name);
    if (status && status->kind == FileKind::kRegular) {
      FileError removal = files.removeIfPresent(folder / name);
      failure = failure.failed() ? failure : removal;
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

// Gives the new file the user and group of `like` where this user may, else
// its group alone where it may; `groupKept` tells whether it got the group.
FileError giveOwner(OpenFile& file, const FileStatus& like, bool& groupKept) {
  FileError owned = file.setOwner(like.ownerId);
  if (owned.kind == FileError::kPermission) {
    owned = file.setGroup(like.ownerId);
  }
  groupKept = !owned.failed();
  return owned.kind == FileError::kPermission ? FileError() : owned;
}

// Gives the new file the owner and permission bits of `like`, else the
// default ones, then its content.
FileError fillTemporary(FileSystem& files, OpenFile& file, const std::optional<FileStatus>& like,
                        const ContentSource& nextChunk) {
  fs::perms permissions = files.defaultPermissions();
  FileError failure;
  if (like) {
    // The owner first, since a change of owner may clear set-id bits.
    bool groupKept = false;
    failure = giveOwner(file, *like, groupKept);
    permissions = newFilePermissions(like->permissions, groupKept);
  }
  if (!failure.failed()) {
    failure = file.setPermissions(permissions);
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

// The file found at a replace's path, opened to be replaced: its status as
// opened, and the file itself, for a rewrite in place.
struct Replaced {
  File file;  // empty when there is none
  FileStatus status;
};

FileError notTheFileRead() { return {FileError::kFailed, "it is not the file that was read"}; }

// Rewrites `replaced` itself, for a folder that refuses new files, where it
// is the file `rewritable`: nothing else, which may have taken the name
// since, is ever written over. The whole new content is made first, so that
// nothing of the old changes unless it fits; a crash during the writes can
// still leave the file torn, which only a copy of the content kept
// elsewhere (by `beforeWriting`) can mend.
FileError writeInPlace(Replaced replaced, const std::optional<FileIdentity>& rewritable,
                       const ContentSource& nextChunk, const BeforeReplacing& beforeWriting) {
  if (!rewritable || replaced.status.identity != *rewritable) {
    return notTheFileRead();
  }
  std::string content;
  FileError failure = wholeContent(nextChunk, content);
  File& file = replaced.file;
  if (!failure.failed()) {
    failure = file->reserveSpace(content.size());
  }
  if (!failure.failed() && beforeWriting) {
    failure = beforeWriting({replaced.status, content});
  }
  if (!failure.failed()) {
    failure = file->write(content);
  }
  if (!failure.failed()) {
    failure = file->truncate(content.size());
  }
  return failure.failed() ? failure : syncAndClose(std::move(file));
}

// Opens the file at `target`, if there is one, never through a link: a
// regular file that this user may write, since renaming over a file that the
// user may not write would do what writing it in place may not. Every check
// is made on the file opened.
FileError findReplaced(FileSystem& files, const fs::path& target, Replaced& replaced) {
  FileError failure = files.openForWriting(target, replaced.file);
  if (failure.kind == FileError::kMissing) {
    return {};
  }
  std::optional<FileStatus> status = failure.failed() ? std::nullopt : replaced.file->status();
  if (!failure.failed() && !status) {
    failure = lostTrack();
  }
  if (failure.failed()) {
    replaced.file.reset();
    return failure;
  }
  replaced.status = *status;
  return {};
}

// Whether the folder keeps this user from renaming over the file found,
// which is then to be rewritten in place.
bool forbidsReplacing(FileSystem& files, const fs::path& target, const Replaced& replaced) {
  return replaced.file && files.forbidsReplacing(target, replaced.status);
}

// Whether the file found may be rewritten in place after the failure to
// make a new file beside it: the folder refuses new files, but it exists.
bool mayRewriteInPlace(const FileError& creation, const Replaced& replaced) {
  return creation.kind == FileError::kPermission && replaced.file;
}

}  // namespace

FileError replaceFile(FileSystem& files, const fs::path& target, const ContentSource& nextChunk,
                      const std::optional<FileIdentity>& rewritable,
                      const BeforeReplacing& beforeReplacing) {
  Replaced replaced;
  FileError failure = findReplaced(files, target, replaced);
  if (failure.failed()) {
    return failure;
  }
  if (forbidsReplacing(files, target, replaced)) {
    return writeInPlace(std::move(replaced), rewritable, nextChunk, beforeReplacing);
  }
  fs::path temporary;
  File file;
  failure = createTemporary(files, target, temporary, file);
  if (failure.failed()) {
    if (mayRewriteInPlace(failure, replaced)) {
      return writeInPlace(std::move(replaced), rewritable, nextChunk, beforeReplacing);
    }
    return failure;
  }
  std::optional<FileStatus> like;
  if (replaced.file) {
    like = replaced.status;
  }
  // Windows renames nothing over a file that is open.
  replaced.file.reset();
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

FileError copyToNewFile(FileSystem& files, OpenFile& from, const FileStatus& like,
                        const fs::path& to) {
  FileError failure = from.rewind();
  if (failure.failed()) {
    return failure;
  }
  return writeNewFile(
      files, to, [&from](std::string& chunk) { return from.read(chunk, kCopyChunkSize); }, like);
}

fs::perms newFilePermissions(fs::perms like, bool groupKept) {
  return groupKept ? like : like & ~(fs::perms::group_all | fs::perms::set_gid);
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

FileError checkReplaceable(FileSystem& files, const fs::path& target, bool* inPlace) {
  Replaced replaced;
  FileError failure = findReplaced(files, target, replaced);
  bool rewritten = !failure.failed() && forbidsReplacing(files, target, replaced);
  if (!failure.failed() && !rewritten) {
    failure = checkCreatable(files, target);
    rewritten = mayRewriteInPlace(failure, replaced);
  }
  if (inPlace != nullptr) {
    *inPlace = rewritten;
  }
  return rewritten ? FileError() : failure;
}

FileError removeLeftoverTemporaries(FileSystem& files, const std::vector<fs::path>& paths) {
  std::map<fs::path, std::vector<fs::path>> targetsIn;
  for (const fs::path& path : paths) {
    fs::path target = files.resolveLinks(path);
    targetsIn[folderOf(target)].push_back(target);
  }
  FileError failure;
  for (const auto& [folder, targets] : targetsIn) {
    FileError removal = removeTemporariesIn(files, folder, targets);
    failure = failure.failed() ? failure : removal;
  }
  return failure;
}
