#ifndef HABITATS_STORAGE_FILE_REPLACE_H_
#define HABITATS_STORAGE_FILE_REPLACE_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "storage/byte_source.h"
#include "storage/file_error.h"
#include "storage/file_system.h"

// What a replace is about to put at its path: the new file, its content
// written and synced, or, for a rewrite in place, the existing file and the
// content that it is about to hold.
struct Replacement {
  FileStatus file;
  std::optional<std::string_view> inPlaceContent;
};

// Called once a replace knows what it will put at its path, and before it
// does; a failure stops the replace, which fails with it.
using BeforeReplacing = std::function<FileError(const Replacement& replacement)>;

// Writes the content that `nextChunk` gives to a new file beside `path`,
// syncs it, renames it over `path` and syncs the folder, so that after any
// interruption `path` holds either its old bytes or the complete new ones. A
// symbolic link at `path` stays and its target is replaced; a link that may
// not be followed is a failure. The new file, its user's alone until then,
// takes the owner (where this user may set it) and the permission bits of
// `permissionsFrom` where that exists, else of `path`, else the default
// ones, before it holds a byte. Where the folder refuses a new file for lack
// of permission, or its sticky bit keeps this user from replacing another
// user's `path`, `path` is rewritten in place, once the new content is known
// to fit. On failure `path` is as it was, and no
// temporary file is left behind; but for a failed sync of the folder after
// the rename, when the new file may or may not keep the name after a power
// cut. `beforeReplacing` is told what will replace `path`.
FileError replaceFile(FileSystem& files, const std::filesystem::path& path,
                      const ContentSource& nextChunk,
                      const std::filesystem::path& permissionsFrom = {},
                      const BeforeReplacing& beforeReplacing = {});

// Writes the content that `nextChunk` gives to a new regular file `path`,
// made and synced beside it, then named without replacing anything at
// `path` (kExists), never through a link; the folder is synced. It takes the
// owner, where this user may, and the permission bits of `like`, else the
// default ones, before it holds a byte.
FileError writeNewFile(FileSystem& files, const std::filesystem::path& path,
                       const ContentSource& nextChunk, const std::optional<FileStatus>& like);

// writeNewFile with the bytes, owner and permission bits of the regular
// file `from`.
FileError copyToNewFile(FileSystem& files, const std::filesystem::path& from,
                        const std::filesystem::path& to);

// Why a new file cannot be made beside `path`, proved by making one and
// removing it.
FileError checkCreatable(FileSystem& files, const std::filesystem::path& path);

// Why replacing `path` is bound to fail: it is not a regular file, or may
// not be written, or no new file can be made beside it (proved as
// checkCreatable proves it) and it does not exist to be written in place.
// `inPlace`, when given, says whether it will be rewritten in place.
FileError checkReplaceable(FileSystem& files, const std::filesystem::path& path,
                           bool* inPlace = nullptr);

// Removes the temporary files beside `path` that a replace cut short by a
// crash or a kill left behind; no other file.
FileError removeLeftoverTemporaries(FileSystem& files, const std::filesystem::path& path);

#endif  // HABITATS_STORAGE_FILE_REPLACE_H_
