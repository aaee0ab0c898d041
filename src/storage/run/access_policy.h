#ifndef HABITATS_STORAGE_RUN_ACCESS_POLICY_H_
#define HABITATS_STORAGE_RUN_ACCESS_POLICY_H_

#include <optional>

#include "storage/files/file_status.h"

// Who may do what with a file, and whom a new file lets in, decided once,
// here, above every file system: each rule is a pure function of statuses
// that a file system gives (of the file, of its folder) and of this user.

// The rules for sticky folders are the kernel's, kept whatever the machine's
// settings, which the program does not rely on; the rule for links goes
// further, to every folder that another user may write. A folder without
// the sticky bit, as every folder on Windows, keeps nothing else from
// anyone; nor does one whose status cannot be told, where the system's own
// checks then decide.

// The sticky rule: in a sticky folder, a user other than root may neither
// remove nor rename over a file that is not the user's, unless the folder is.
bool mayRemoveOrReplace(const FileStatus& file, const std::optional<FileStatus>& folder,
                        const OwnerId& user);

// The rule for links: in a folder that another user may write (its group
// or all, sticky or not), only a link of the user's or of root's is
// followed, even by root, so that no teammate's link leads the user's run
// to a file of the user's own; as the kernel's rule for protected links
// has it in sticky folders, without trusting the folder's owner.
bool mayFollowLink(const FileStatus& link, const std::optional<FileStatus>& folder,
                   const OwnerId& user);

// The rule for protected regular files: in a sticky folder that all may
// write, another user's file is not used as one that the user may create,
// root included, unless the folder's owner owns it; it was planted there.
bool mayUseFile(const FileStatus& file, const std::optional<FileStatus>& folder,
                const OwnerId& user);

// The trust rule: the program takes as its own data, to read homes from or
// to count as the user's backup, only a file of the user's, of root's or of
// the owner of save.dat (`saveOwner`, if it exists), each of whom could
// write save.dat itself anyway; no other user can plant homes or stand for
// a backup.
bool mayTakeAsOwnData(const FileStatus& file, const OwnerId& user,
                      const std::optional<OwnerId>& saveOwner);

// What a run does with the file `found` at the journal's name, a link not
// followed.
enum class JournalUse {
  kRead,      // a regular file that may be taken as the run's own data
  kSetAside,  // a link or no regular file, of the user's or save.dat's owner's: not read
  kRefused,   // another user's: the run ends, until that user's run or its removal frees it
};
JournalUse journalUse(const FileStatus& found, const OwnerId& user,
                      const std::optional<OwnerId>& saveOwner);

// Whether `file` is another user's than `user`'s, whose own run is what can
// free it.
bool isAnotherUsers(const FileStatus& file, const OwnerId& user);

// The permission bits of a file that only its user may read and write, as
// every journal is.
std::filesystem::perms privatePermissions();

// Whether `file` is the user's and only the user's to read and write, as
// this run makes every journal: no one else can have planted it.
bool isPrivateFileOf(const FileStatus& file, const OwnerId& user);

// The permission bits of a new file made like a file of permissions `like`:
// those, where it was given that file's group; else nothing for the group
// that it has instead, so that no group is ever let in wider than `like`
// let one in.
std::filesystem::perms newFilePermissions(std::filesystem::perms like, bool groupKept);

// Whether the user may replace `file` with a new file that keeps its owner:
// only root may give a new file to another user, so anyone else saves over
// another user's file in place, and the file keeps its owner, group, mode
// and ACL.
bool mayReplaceKeepingOwner(const FileStatus& file, const OwnerId& user);

// The permission bits `like` with nothing for the group and others, for a
// new file whose access ACL could not be made its old file's: with them,
// whatever ACL the folder gave it would let in whom the old file did not.
std::filesystem::perms ownerOnlyPermissions(std::filesystem::perms like);

#endif  // HABITATS_STORAGE_RUN_ACCESS_POLICY_H_
