#include "storage/run/access_policy.h"

namespace fs = std::filesystem;

namespace {

// Root, whom the sticky rule lets remove and replace any file.
const uint64_t kRootUser = 0;

bool has(fs::perms permissions, fs::perms bits) { return (permissions & bits) == bits; }

bool isSticky(const FileStatus& folder) { return has(folder.permissions, fs::perms::sticky_bit); }

// A sticky folder that all may write, as /tmp is: where one user may plant a
// file or a link for another to use.
bool isShared(const FileStatus& folder) {
  return isSticky(folder) && has(folder.permissions, fs::perms::others_write);
}

// A folder whose group or all may write it: where a user other than its
// owner may put a link, whether sticky or not.
bool isWritableByOthers(const FileStatus& folder) {
  return has(folder.permissions, fs::perms::group_write) ||
         has(folder.permissions, fs::perms::others_write);
}

}  // namespace

bool mayRemoveOrReplace(const FileStatus& file, const std::optional<FileStatus>& folder,
                        const OwnerId& user) {
  return !folder || !isSticky(*folder) || user.user == kRootUser ||
         file.ownerId.user == user.user || folder->ownerId.user == user.user;
}

bool mayFollowLink(const FileStatus& link, const std::optional<FileStatus>& folder,
                   const OwnerId& user) {
  return !folder || !isWritableByOthers(*folder) || link.ownerId.user == user.user ||
         link.ownerId.user == kRootUser;
}

bool mayUseFile(const FileStatus& file, const std::optional<FileStatus>& folder,
                const OwnerId& user) {
  return !folder || !isShared(*folder) || file.ownerId.user == user.user ||
         file.ownerId.user == folder->ownerId.user;
}

fs::perms privatePermissions() { return fs::perms::owner_read | fs::perms::owner_write; }

bool isPrivateFileOf(const FileStatus& file, const OwnerId& user) {
  return file.ownerId.user == user.user && file.permissions == privatePermissions();
}

fs::perms newFilePermissions(fs::perms like, bool groupKept) {
  return groupKept ? like : like & ~(fs::perms::group_all | fs::perms::set_gid);
}

bool mayTakeAsOwnData(const FileStatus& file, const OwnerId& user,
                      const std::optional<OwnerId>& saveOwner) {
  uint64_t owner = file.ownerId.user;
  return owner == user.user || owner == kRootUser || (saveOwner && owner == saveOwner->user);
}

JournalUse journalUse(const FileStatus& found, const OwnerId& user,
                      const std::optional<OwnerId>& saveOwner) {
  if (!mayTakeAsOwnData(found, user, saveOwner)) {
    return JournalUse::kRefused;
  }
  return found.kind == FileKind::kRegular ? JournalUse::kRead : JournalUse::kSetAside;
}

bool isAnotherUsers(const FileStatus& file, const OwnerId& user) {
  return file.ownerId.user != user.user;
}

bool mayReplaceKeepingOwner(const FileStatus& file, const OwnerId& user) {
  return user.user == kRootUser || file.ownerId.user == user.user;
}

fs::perms ownerOnlyPermissions(fs::perms like) { return like & fs::perms::owner_all; }
