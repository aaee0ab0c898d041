#ifndef HABITATS_STORAGE_RUN_TEMPORARY_FILES_H_
#define HABITATS_STORAGE_RUN_TEMPORARY_FILES_H_

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/files/file_error.h"
#include "storage/files/file_system.h"

// The new files that storage makes beside a file at a random temporary name,
// before they take their final name, and the removal of those that a crash
// left behind.

// Calls `create` with a random temporary name beside `target`, named in
// `created` once made, and again with another while the name is taken
// (kExists), so that no other user can have made the file, or a link at its
// name, first. `create` must make the file exclusively, and remove it itself
// should it fail after making it.
FileError createAtTemporaryName(
    FileSystem& files, const std::filesystem::path& target,
    const std::function<FileError(const std::filesystem::path&)>& create,
    std::filesystem::path& created);

// Creates a new, empty file beside `target`, at a random name that nothing
// took before, named in `created`.
FileError createTemporary(FileSystem& files, const std::filesystem::path& target,
                          std::filesystem::path& created, File& file);

// Why a new file cannot be made beside `path`, proved by making one and
// removing it.
FileError makeAndRemoveFileBeside(FileSystem& files, const std::filesystem::path& path);

// Removes the temporary files beside each of `paths` that a replace cut
// short by a crash or a kill left behind; no other file. Each folder is
// listed once, and only the names of temporaries are examined.
FileError removeLeftoverTemporaries(FileSystem& files,
                                    const std::vector<std::filesystem::path>& paths);

#endif  // HABITATS_STORAGE_RUN_TEMPORARY_FILES_H_
