#ifndef HABITATS_STORAGE_FILE_REPLACE_H_
#define HABITATS_STORAGE_FILE_REPLACE_H_

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

// Writes what `writeContent` writes to a new file beside `path`, syncs it and
// renames it over `path`, so that after any interruption `path` holds either
// its old bytes or the complete new ones. A symbolic link at `path` stays and
// its target is replaced. The new file takes the permission bits of
// `permissionsFrom` where that exists, else of `path`, else the default.
// Where the directory refuses a new file for lack of permission but `path`
// itself is writable, `path` is rewritten in place instead.
// Returns an empty string on success, else the reason of the failure; on
// failure `path` is as it was, and no temporary file is left behind.
std::string replaceFile(const std::filesystem::path& path,
                        const std::function<void(std::ostream&)>& writeContent,
                        const std::filesystem::path& permissionsFrom = {});

// Replaces `to` with a copy of the bytes of `from`, in the same way. The copy
// takes the permission bits of `from`.
std::string copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

#endif  // HABITATS_STORAGE_FILE_REPLACE_H_
