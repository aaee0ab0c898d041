#ifndef HABITATS_STORAGE_RUN_FILE_REPLACE_H_
#define HABITATS_STORAGE_RUN_FILE_REPLACE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/file_error.h"
#include "storage/files/file_system.h"
#include "storage/formats/byte_source.h"

// Writes the content that `nextChunk` gives to a new file beside `target`,
// syncs it, renames it over `target` and syncs the folder, so that after any
// interruption `target` holds either its old bytes or the complete new ones.
// `target` is the file itself, its links already followed: the file found
// there is opened once, never through a link (a link gives kNotRegularFile),
// and every check is made on what was opened: a regular file that this user
// may write, and the file `read` there earlier, or none where `read` is
// nothing. Another file that took the name gives kReplaced and stays as it
// is. On failure `target` is as it was, and no temporary file is left
// behind; but for a failed sync of the folder after the rename, when the new
// file may or may not keep the name after a power cut.
FileError replaceFile(FileSystem& files, const std::filesystem::path& target,
                      const ContentSource& nextChunk, const std::optional<FileIdentity>& read);

// replaceFile in its three steps, for a caller that must act between the
// first and the second: prepareReplace, then commitReplace, then
// syncReplacedName; abandonReplace after a failure before the name is given.
struct ReadyReplace {
  std::filesystem::path target;
  std::optional<FileIdentity> read;  // the file that the target is to name still, if any
  std::filesystem::path temporary;   // the new file, while it waits for the name
  std::optional<FileStatus> made;    // the new file's, once filled
  File inPlace;                      // the file found, to be rewritten in place
  std::string content;               // the whole new content of a rewrite in place
  bool renamed = false;              // the new file has the name: the folder is to be synced

  // The content that a rewrite in place is about to write; nothing for a
  // new file.
  std::optional<std::string_view> inPlaceContent() const {
    return inPlace ? std::optional<std::string_view>(content) : std::nullopt;
  }
};

// Makes ready a replace of `target`: the new file, its user's alone until
// then, takes the found file's owner and group where this user may give
// them, else its group alone where it may, else no permission for any group;
// that file's access ACL exactly, or none where it had none, else no
// permission beyond its owner's; and its permission bits, else the default
// ones, before it holds a byte; it is then filled and synced. Where the
// folder refuses a new file for lack of permission, its sticky bit keeps
// this user from replacing another user's file, or the file found is
// another user's, which no new file of this user's could keep, it is to be
// rewritten in place, once the new content is known to fit. Either way the
// file found must be the file `read`, as replaceFile has it, so that nothing
// that took the name since is ever replaced or written over. On failure
// nothing is left behind.
FileError prepareReplace(FileSystem& files, const std::filesystem::path& target,
                         const ContentSource& nextChunk, const std::optional<FileIdentity>& read,
                         ReadyReplace& ready);

// Renames the new file over the target while it is still the file read, as
// replaceIfStill does, or rewrites the file found in place and syncs it.
FileError commitReplace(FileSystem& files, ReadyReplace& ready);

// Syncs the folder after the rename, so that a power cut cannot undo it;
// nothing after a rewrite in place.
FileError syncReplacedName(FileSystem& files, const ReadyReplace& ready);

// Removes the new file of a replace given up before it took the name.
void abandonReplace(FileSystem& files, ReadyReplace& ready);

// Calls `create` with a random temporary name beside `target`, named in
// `created` once made, and again with another while the name is taken
// (kExists), so that no other user can have made the file, or a link at its
// name, first. `create` must make the file exclusively, and remove it itself
// should it fail after making it.
FileError createAtTemporaryName(
    FileSystem& files, const std::filesystem::path& target,
    const std::function<FileError(const std::filesystem::path&)>& create,
    std::filesystem::path& created);

// Writes the content that `nextChunk` gives to a new regular file `path`,
// made and synced beside it, then named without replacing anything at
// `path` (kExists), never through a link; the folder is synced. It takes the
// owner and permission bits of `like` as replaceFile gives them, and no
// ACL, else the default permission bits, before it holds a byte.
FileError writeNewFile(FileSystem& files, const std::filesystem::path& path,
                       const ContentSource& nextChunk, const std::optional<FileStatus>& like);

// writeNewFile with every byte of the open file `from`, read from its first,
// the owner and permission bits of `like`, and `from`'s access ACL.
FileError copyToNewFile(FileSystem& files, OpenFile& from, const FileStatus& like,
                        const std::filesystem::path& to);

// Why a new file cannot be made beside `path`, proved by making one and
// removing it.
FileError makeAndRemoveFileBeside(FileSystem& files, const std::filesystem::path& path);

// Why replacing `target` is bound to fail: it is not a regular file, or may
// not be written, or no new file can be made beside it (proved as
// makeAndRemoveFileBeside proves it) and it does not exist to be written in place;
// checked as replaceFile checks it, `read` included. `inPlace`, when given,
// says whether it will be rewritten in place.
FileError probeReplaceByMakingAFile(FileSystem& files, const std::filesystem::path& target,
                                    const std::optional<FileIdentity>& read,
                                    bool* inPlace = nullptr);

// Removes the temporary files beside each of `paths` that a replace cut
// short by a crash or a kill left behind; no other file. Each folder is
// listed once, and only the names of temporaries are examined.
FileError removeLeftoverTemporaries(FileSystem& files,
                                    const std::vector<std::filesystem::path>& paths);

#endif  // HABITATS_STORAGE_RUN_FILE_REPLACE_H_
