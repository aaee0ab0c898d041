#ifndef HABITATS_STORAGE_RUN_LINK_CHAIN_H_
#define HABITATS_STORAGE_RUN_LINK_CHAIN_H_

#include <filesystem>

#include "storage/files/file_error.h"
#include "storage/files/file_system.h"

// The links that lead to a file, followed one by one through a FileSystem,
// each as the access policy lets this user follow it.

// Finds the file that `path` finally names: links are followed one by
// one, each relative to the folder of the link, so a dangling link gives
// the file that it would create. A link that may not be followed gives
// kUnreadable, with `target` the link itself.
FileError followLinks(FileSystem& files, const std::filesystem::path& path,
                      std::filesystem::path& target);

// The file that `path` finally names, as followLinks finds it; the link
// that may not be followed, if there is one.
std::filesystem::path resolveLinks(FileSystem& files, const std::filesystem::path& path);

// Whether `path`, or one of the links that it leads through, is the file
// `name`.
bool linkChainReaches(FileSystem& files, const std::filesystem::path& path,
                      const FileIdentity& name);

#endif  // HABITATS_STORAGE_RUN_LINK_CHAIN_H_
