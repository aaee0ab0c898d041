#ifndef HABITATS_STORAGE_ACCESS_POLICY_H_
#define HABITATS_STORAGE_ACCESS_POLICY_H_

#include <optional>

#include "storage/file_status.h"

// Who may do what with a file, decided once, here, above every file system:
// each rule is a pure function of the statuses that a file system gives (of
// the file, of its folder) and of this process's user. A folder whose status
// cannot be told guards nothing here, and the system's own checks decide.
// The rules are the kernel's for sticky folders, kept whatever the
// machine's settings, which the program does not rely on; a folder without
// the sticky bit, as every folder on Windows, keeps nothing from anyone.

// The sticky rule: in a sticky folder, a user other than root may neither
// remove nor rename over a file that is not the user's, unless the folder is.
bool mayRemoveOrReplace(const FileStatus& file, const std::optional<FileStatus>& folder,
                        const OwnerId& user);

// The rule for protected links: in a sticky folder that all may write, only
// a link of the user's or of the folder's owner is followed, root's too.
bool mayFollowLink(const FileStatus& link, const std::optional<FileStatus>& folder,
                   const OwnerId& user);

// The rule for protected regular files: in a sticky folder that all may
// write, another user's file is not used as one that the user may create,
// root included, unless the folder's owner owns it; it was planted there.
bool mayUseFile(const FileStatus& file, const std::optional<FileStatus>& folder,
                const OwnerId& user);

// Whether a journal of status `journal` may be read into the register: only
// one of the user's, or of the owner of save.dat (`saveOwner`, if it exists),
// so that no third user can plant homes in it.
bool mayTrustJournal(const FileStatus& journal, const OwnerId& user,
                     const std::optional<OwnerId>& saveOwner);

#endif  // HABITATS_STORAGE_ACCESS_POLICY_H_
