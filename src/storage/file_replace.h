#ifndef HABITATS_STORAGE_FILE_REPLACE_H_
#define HABITATS_STORAGE_FILE_REPLACE_H_

#include <filesystem>
#include <functional>
#include <string>

#include "storage/file_error.h"

// Fills `chunk`, empty on entry, with the next part of a file's new content;
// leaves it empty when there is no more.
using ContentSource = std::function<FileError(std::string& chunk)>;

// Writes the content that `nextChunk` gives to a new file beside `path`,
// syncs it, renames it over `path` and syncs the folder, so that after any
// interruption `path` holds either its old bytes or the complete new ones. A
// symbolic link at `path` stays and its target is replaced. The new file
// takes the permission bits of `permissionsFrom` where that exists, else of
// `path`, else the default. Where the folder refuses a new file for lack of
// permission but `path` itself is writable, `path` is rewritten in place,
// once the new content is known to fit, keeping its own permission bits. On
// failure `path` is as it was, and no temporary file is left behind.
FileError replaceFile(const std::filesystem::path& path, const ContentSource& nextChunk,
                      const std::filesystem::path& permissionsFrom = {});

// Replaces `to` with a copy of the bytes of the regular file `from`, in the
// same way, with the permission bits of `from`.
FileError copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Why replacing `path` is bound to fail, judged without touching anything:
// it is not a regular file, or may not be written, or it is missing and its
// folder refuses a new file. kNone when nothing stands in the way.
FileError checkReplaceable(const std::filesystem::path& path);

// Removes the temporary files beside `path` that a replace cut short by a
// crash or a kill left behind; no other file.
FileError removeLeftoverTemporaries(const std::filesystem::path& path);

#endif  // HABITATS_STORAGE_FILE_REPLACE_H_
