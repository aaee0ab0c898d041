#include "storage/run/file_replace.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/run/access_policy.h"
#include "storage/run/file_names.h"
#include "storage/run/link_chain.h"

namespace fs = std::filesystem;

namespace {

const size_t kCopyChunkSize = size_t{1} << 20;

// A random name that is taken already is a clash, or was planted there;
// past this many, the folder is taken to be full of them.
const int kTemporaryAttempts = 100;

// Creates a new, empty file beside `target`, at a random name that nothing
// took before.
FileError createTemporary(FileSystem& files, const fs::path& target, fs::path& created,
                          File& file) {
  return createAtTemporaryName(
      files, target,
      [&files, &file](const fs::path& name) {
        return during(files.createExclusively(name, file), FileError::kCreate, name);
      },
      created);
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

// Writes what `nextChunk` gives to `file`, the new file `name`.
FileError writeContent(OpenFile& file, const fs::path& name, const ContentSource& nextChunk) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    FileError failure = nextChunk(chunk);
    if (failure.failed() || chunk.empty()) {
      return failure;
    }
    failure = file.write(chunk);
    if (failure.failed()) {
      return during(failure, FileError::kWrite, name);
    }
  }
}

// Gives the new file `name` the user and group of `like` where this user
// may, else its group alone where it may; `groupKept` tells whether it got
// the group.
FileError giveOwner(OpenFile& file, const fs::path& name, const FileStatus& like, bool& groupKept) {
  FileError owned = during(file.setOwner(like.ownerId), FileError::kSetOwner, name);
  if (owned.kind == FileError::kPermission) {
    owned = during(file.setGroup(like.ownerId), FileError::kSetGroup, name);
  }
  groupKept = !owned.failed();
  return owned.kind == FileError::kPermission ? FileError() : owned;
}

// What a new file takes from the file that it is made like: its owner and
// permission bits, and its access ACL, nothing where that could not be read.
struct Likeness {
  FileStatus status;
  std::optional<std::string> accessAcl;
};

// The likeness of the open file `file`, of status `status`.
Likeness likenessOf(OpenFile& file, const FileStatus& status) {
  Likeness like{status, std::string()};
  if (file.readAccessAcl(*like.accessAcl).failed()) {
    like.accessAcl.reset();
  }
  return like;
}

// A file of status `status` with no ACL, as a file that the program makes
// from nothing but its bytes is.
Likeness withoutAcl(const FileStatus& status) { return {status, std::string()}; }

// Gives the new file the access ACL of `like`, or none where it had none,
// so that no default ACL of the folder lets in whom the old file did not;
// false where it cannot.
bool giveAccessAcl(OpenFile& file, const Likeness& like) {
  return like.accessAcl && !file.setAccessAcl(*like.accessAcl).failed();
}

// Gives the new file `name` the owner, ACL and permission bits of `like`,
// else the default permission bits, then its content.
FileError fillTemporary(FileSystem& files, OpenFile& file, const fs::path& name,
                        const std::optional<Likeness>& like, const ContentSource& nextChunk) {
  fs::perms permissions = files.defaultPermissions();
  FileError failure;
  if (like) {
    // The owner first, since a change of owner may clear set-id bits; the
    // ACL before the permission bits, which set its mask.
    bool groupKept = false;
    failure = giveOwner(file, name, like->status, groupKept);
    permissions = newFilePermissions(like->status.permissions, groupKept);
    if (!failure.failed() && !giveAccessAcl(file, *like)) {
      permissions = ownerOnlyPermissions(permissions);
    }
  }
  if (!failure.failed()) {
    failure = during(file.setPermissions(permissions), FileError::kSetPermissions, name);
  }
  if (!failure.failed()) {
    failure = writeContent(file, name, nextChunk);
  }
  return failure;
}

// Gives the new file `file`, made at `temporary`, the owner, ACL and
// permission bits of `like` and the content that `nextChunk` gives, then
// syncs and closes it, its status once filled in `filled`; on failure
// removes it.
FileError fillNewFile(FileSystem& files, File file, const fs::path& temporary,
                      const std::optional<Likeness>& like, const ContentSource& nextChunk,
                      std::optional<FileStatus>& filled) {
  FileError failure = fillTemporary(files, *file, temporary, like, nextChunk);
  filled = file->status();
  if (!failure.failed()) {
    failure =
        filled ? during(syncAndClose(std::move(file)), FileError::kSync, temporary) : lostTrack();
  }
  if (failure.failed()) {
    // The failure already found is the one that matters.
    static_cast<void>(files.removeIfPresent(temporary));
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

// Makes ready the rewrite of `replaced` itself, for a folder that refuses
// new files; findReplaced has made sure that it is the file read. The whole
// new content is made first, and room for it, so that nothing of the old
// changes unless it fits.
FileError prepareInPlace(Replaced replaced, const ContentSource& nextChunk, ReadyReplace& ready) {
  FileError failure = wholeContent(nextChunk, ready.content);
  if (!failure.failed()) {
    failure = during(replaced.file->reserveSpace(ready.content.size()), FileError::kReserveSpace,
                     ready.target);
  }
  if (!failure.failed()) {
    ready.inPlace = std::move(replaced.file);
  }
  return failure;
}

// Rewrites the file of `ready` in place. A crash during the writes can
// leave it torn, which only a copy of the content kept elsewhere can mend.
FileError rewriteInPlace(ReadyReplace& ready) {
  File file = std::move(ready.inPlace);
  FileError failure = during(file->write(ready.content), FileError::kWrite, ready.target);
  if (!failure.failed()) {
    failure = during(file->truncate(ready.content.size()), FileError::kTruncate, ready.target);
  }
  return failure.failed() ? failure
                          : during(syncAndClose(std::move(file)), FileError::kSync, ready.target);
}

// Opens the file at `target`, if there is one, never through a link: a
// regular file that this user may write, since renaming over a file that the
// user may not write would do what writing it in place may not; and the file
// `read`, since no other that took the name is ever replaced (kReplaced).
// Every check is made on the file opened.
FileError findReplaced(FileSystem& files, const fs::path& target,
                       const std::optional<FileIdentity>& read, Replaced& replaced) {
  FileError failure = files.openForWriting(target, replaced.file);
  if (failure.kind == FileError::kMissing) {
    return {};
  }
  std::optional<FileStatus> status = failure.failed() ? std::nullopt : replaced.file->status();
  if (!failure.failed() && !status) {
    failure = lostTrack();
  }
  if (!failure.failed() && (!read || status->identity != *read)) {
    failure = otherFileAtName(!read);
  }
  if (failure.failed()) {
    replaced.file.reset();
    return failure;
  }
  replaced.status = *status;
  return {};
}

// Whether the file found is to be rewritten in place: the folder keeps this
// user from renaming over it, or a new file could not be given its owner.
bool forbidsReplacing(FileSystem& files, const fs::path& target, const Replaced& replaced) {
  OwnerId user = files.thisUser();
  return replaced.file &&
         (!mayReplaceKeepingOwner(replaced.status, user) ||
          !mayRemoveOrReplace(replaced.status, files.statusOf(folderOf(target)), user));
}

// Whether the file found may be rewritten in place after the failure to
// make a new file beside it: the folder refuses new files, but it exists.
bool mayRewriteInPlace(const FileError& creation, const Replaced& replaced) {
  return creation.kind == FileError::kPermission && replaced.file;
}

}  // namespace

FileError createAtTemporaryName(FileSystem& files, const fs::path& target,
                                const std::function<FileError(const fs::path&)>& create,
                                fs::path& created) {
  FileError failure;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    fs::path candidate = temporaryNameFor(target, files.randomNumber());
    failure = create(candidate);
    if (!failure.failed()) {
      created = candidate;
    }
    if (failure.kind != FileError::kExists) {
      return failure;
    }
  }
  return failure;
}

FileError prepareReplace(FileSystem& files, const fs::path& target, const ContentSource& nextChunk,
                         const std::optional<FileIdentity>& read, ReadyReplace& ready) {
  ready = ReadyReplace();
  ready.target = target;
  ready.read = read;
  Replaced replaced;
  FileError failure = findReplaced(files, target, read, replaced);
  if (failure.failed()) {
    return failure;
  }
  if (forbidsReplacing(files, target, replaced)) {
    return prepareInPlace(std::move(replaced), nextChunk, ready);
  }
  fs::path temporary;
  File file;
  failure = createTemporary(files, target, temporary, file);
  if (failure.failed()) {
    if (mayRewriteInPlace(failure, replaced)) {
      return prepareInPlace(std::move(replaced), nextChunk, ready);
    }
    return failure;
  }
  std::optional<Likeness> like;
  if (replaced.file) {
    like = likenessOf(*replaced.file, replaced.status);
  }
  // Windows renames nothing over a file that is open.
  replaced.file.reset();
  failure = fillNewFile(files, std::move(file), temporary, like, nextChunk, ready.made);
  if (!failure.failed()) {
    ready.temporary = temporary;
  }
  return failure;
}

FileError commitReplace(FileSystem& files, ReadyReplace& ready) {
  if (ready.inPlace) {
    return rewriteInPlace(ready);
  }
  FileError failure = during(files.replaceIfStill(ready.temporary, ready.target, ready.read),
                             FileError::kRename, ready.temporary, ready.target);
  if (!failure.failed()) {
    ready.temporary.clear();
    ready.renamed = true;
  }
  return failure;
}

FileError syncReplacedName(FileSystem& files, const ReadyReplace& ready) {
  if (!ready.renamed) {
    return {};
  }
  // A folder that may not be read cannot be synced at all, which is no
  // failure of this replace.
  FileError synced = files.syncFolder(folderOf(ready.target));
  return synced.kind == FileError::kUnreadable
             ? FileError()
             : during(synced, FileError::kSyncFolder, ready.target);
}

void abandonReplace(FileSystem& files, ReadyReplace& ready) {
  if (!ready.temporary.empty()) {
    static_cast<void>(files.removeIfPresent(ready.temporary));
    ready.temporary.clear();
  }
}

FileError replaceFile(FileSystem& files, const fs::path& target, const ContentSource& nextChunk,
                      const std::optional<FileIdentity>& read) {
  ReadyReplace ready;
  FileError failure = prepareReplace(files, target, nextChunk, read, ready);
  if (!failure.failed()) {
    failure = commitReplace(files, ready);
  }
  if (failure.failed()) {
    abandonReplace(files, ready);
    return failure;
  }
  return syncReplacedName(files, ready);
}

namespace {

// writeNewFile, the new file made like `like`.
FileError writeNewFileLike(FileSystem& files, const fs::path& path, const ContentSource& nextChunk,
                           const std::optional<Likeness>& like) {
  fs::path temporary;
  File file;
  FileError failure = createTemporary(files, path, temporary, file);
  if (failure.failed()) {
    return failure;
  }
  std::optional<FileStatus> filled;
  failure = fillNewFile(files, std::move(file), temporary, like, nextChunk, filled);
  if (!failure.failed()) {
    failure =
        during(files.renameWithoutReplacing(temporary, path), FileError::kRename, temporary, path);
    if (failure.failed()) {
      static_cast<void>(files.removeIfPresent(temporary));
    }
  }
  if (!failure.failed()) {
    // The name is given: a folder that cannot be synced does not undo it,
    // and the content is already durable, so the file stands.
    static_cast<void>(files.syncFolder(folderOf(path)));
  }
  return failure;
}

}  // namespace

FileError writeNewFile(FileSystem& files, const fs::path& path, const ContentSource& nextChunk,
                       const std::optional<FileStatus>& like) {
  std::optional<Likeness> likeness;
  if (like) {
    likeness = withoutAcl(*like);
  }
  return writeNewFileLike(files, path, nextChunk, likeness);
}

FileError copyToNewFile(FileSystem& files, OpenFile& from, const FileStatus& like,
                        const fs::path& to) {
  FileError failure = from.rewind();
  if (failure.failed()) {
    return failure;
  }
  return writeNewFileLike(
      files, to, [&from](std::string& chunk) { return from.read(chunk, kCopyChunkSize); },
      likenessOf(from, like));
}

FileError makeAndRemoveFileBeside(FileSystem& files, const fs::path& path) {
  fs::path temporary;
  File file;
  FileError failure = createTemporary(files, path, temporary, file);
  if (!failure.failed()) {
    // A leftover is removed by the next run.
    static_cast<void>(files.removeIfPresent(temporary));
  }
  return failure;
}

FileError probeReplaceByMakingAFile(FileSystem& files, const fs::path& target,
                                    const std::optional<FileIdentity>& read, bool* inPlace) {
  Replaced replaced;
  FileError failure = findReplaced(files, target, read, replaced);
  bool rewritten = !failure.failed() && forbidsReplacing(files, target, replaced);
  if (!failure.failed() && !rewritten) {
    failure = makeAndRemoveFileBeside(files, target);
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
    fs::path target = resolveLinks(files, path);
    targetsIn[folderOf(target)].push_back(target);
  }
  FileError failure;
  for (const auto& [folder, targets] : targetsIn) {
    FileError removal = removeTemporariesIn(files, folder, targets);
    failure = failure.failed() ? failure : removal;
  }
  return failure;
}
