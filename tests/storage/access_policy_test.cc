// The access rules, over statuses alone: the sticky rule, which keeps a user
// from removing or replacing another user's file; the rule for files
// planted in a folder that all may write, as the kernel has it whatever the
// machine's settings; the rule for links in any folder that another user
// may write; and the trust rule, whose files are the run's own data.

#include "storage/run/access_policy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace fs = std::filesystem;

namespace {

const uint64_t kRoot = 0;
const uint64_t kUser = 1000;
const uint64_t kOther = 1001;
const uint64_t kFolderOwner = 1002;
const uint64_t kTeam = 2000;  // the user's group

FileStatus ownedBy(uint64_t user, uint64_t group, FileKind kind, unsigned mode) {
  FileStatus status;
  status.kind = kind;
  status.ownerId = {user, group};
  status.permissions = fs::perms(mode);
  return status;
}

// A folder's mode and owner (no mode: its status cannot be told), the owner
// of a link or a file in it, the user, and what each rule lets the user do.
struct Case {
  const char* what;
  std::optional<unsigned> folderMode;
  uint64_t folderOwner;
  uint64_t fileOwner;
  uint64_t fileGroup;
  uint64_t user;
  bool followsLink;
  bool usesFile;
  bool removesOrReplaces;
};

const Case kCases[] = {
    // A folder that all may write, sticky, as /tmp is, root's.
    {"the user's own", 01777, kRoot, kUser, kTeam, kUser, true, true, true},
    {"root's, who owns the folder", 01777, kRoot, kRoot, kRoot, kUser, true, true, false},
    {"another user's", 01777, kRoot, kOther, kOther, kUser, false, false, false},
    {"another user's, of the user's group", 01777, kRoot, kOther, kTeam, kUser, false, false,
     false},
    {"another user's, to root", 01777, kRoot, kOther, kOther, kRoot, false, false, true},
    {"root's, to root", 01777, kRoot, kRoot, kRoot, kRoot, true, true, true},
    // The same folder, of a third user's: the owner's file is the kernel's
    // to let in, but a link is followed only where the user's or root's.
    {"root's, in a third user's", 01777, kFolderOwner, kRoot, kRoot, kUser, true, false, false},
    {"the folder owner's", 01777, kFolderOwner, kFolderOwner, kTeam, kUser, false, true, false},
    {"another user's, in the user's own", 01777, kUser, kOther, kOther, kUser, false, false, true},
    // A team's sticky folder that only its group may write: a teammate's
    // file is used, not replaced; a teammate's link is not followed.
    {"another user's, in a team's", 01770, kFolderOwner, kOther, kTeam, kUser, false, true, false},
    {"the user's own, in a team's", 01770, kFolderOwner, kUser, kTeam, kUser, true, true, true},
    {"root's, in a team's", 01770, kFolderOwner, kRoot, kRoot, kUser, true, true, false},
    {"another user's, in a team's, to root", 01770, kFolderOwner, kOther, kTeam, kRoot, false, true,
     true},
    // No sticky bit: nothing is kept from anyone but another user's link,
    // wherever another user may write.
    {"another user's, in a folder that all may write", 00777, kFolderOwner, kOther, kOther, kUser,
     false, true, true},
    {"another user's, in a team's not sticky", 00770, kFolderOwner, kOther, kTeam, kUser, false,
     true, true},
    {"another user's, in a group's", 02775, kFolderOwner, kOther, kTeam, kUser, false, true, true},
    {"the user's own, in a group's", 02775, kFolderOwner, kUser, kTeam, kUser, true, true, true},
    {"root's, in a group's", 00775, kFolderOwner, kRoot, kRoot, kUser, true, true, true},
    {"the folder owner's, in a folder only its owner may write", 00755, kFolderOwner, kFolderOwner,
     kFolderOwner, kUser, true, true, true},
    {"another user's, in a folder that cannot be told", std::nullopt, 0, kOther, kOther, kUser,
     true, true, true},
};

TEST(AccessPolicyTest, EachRuleForLinksFilesAndReplacing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.what << ", folder " << std::oct << c.folderMode.value_or(0));
    std::optional<FileStatus> folder;
    if (c.folderMode) {
      folder = ownedBy(c.folderOwner, c.folderOwner, FileKind::kFolder, *c.folderMode);
    }
    FileStatus link = ownedBy(c.fileOwner, c.fileGroup, FileKind::kLink, 0777);
    FileStatus file = ownedBy(c.fileOwner, c.fileGroup, FileKind::kRegular, 0666);
    OwnerId user = {c.user, kTeam};
    EXPECT_EQ(mayFollowLink(link, folder, user), c.followsLink);
    EXPECT_EQ(mayUseFile(file, folder, user), c.usesFile);
    EXPECT_EQ(mayRemoveOrReplace(file, folder, user), c.removesOrReplaces);
  }
}

// Only the user's files, root's, or those of save.dat's owner, are taken as
// the run's own data: no other user's, and no third user's without a
// save.dat.
TEST(AccessPolicyTest, OwnDataIsOnlyTheUsersRootsOrTheSaveFileOwners) {
  struct DataCase {
    uint64_t owner;
    uint64_t user;
    std::optional<uint64_t> saveOwner;
    bool taken;
  } cases[] = {
      {kUser, kUser, std::nullopt, true},   {kUser, kUser, kOther, true},
      {kOther, kUser, kOther, true},        {kOther, kUser, kFolderOwner, false},
      {kOther, kUser, std::nullopt, false}, {kRoot, kUser, std::nullopt, true},
      {kRoot, kRoot, std::nullopt, true},   {kOther, kRoot, std::nullopt, false},
  };
  for (const DataCase& c : cases) {
    std::optional<OwnerId> saveOwner;
    if (c.saveOwner) {
      saveOwner = OwnerId{*c.saveOwner, kTeam};
    }
    FileStatus file = ownedBy(c.owner, kTeam, FileKind::kRegular, 0600);
    EXPECT_EQ(mayTakeAsOwnData(file, {c.user, kTeam}, saveOwner), c.taken)
        << "a file of " << c.owner << ", user " << c.user << ", save.dat of "
        << c.saveOwner.value_or(kRoot);
  }
}

// At the journal's name, a file that may be taken as the run's own data is
// read where it is a regular file, else set aside; another user's file of
// any kind ends the run.
TEST(AccessPolicyTest, JournalIsReadSetAsideOrRefusedByItsOwnerAndKind) {
  struct JournalCase {
    uint64_t owner;
    FileKind kind;
    std::optional<uint64_t> saveOwner;
    JournalUse use;
  } cases[] = {
      {kUser, FileKind::kRegular, std::nullopt, JournalUse::kRead},
      {kOther, FileKind::kRegular, kOther, JournalUse::kRead},
      {kUser, FileKind::kLink, std::nullopt, JournalUse::kSetAside},
      {kUser, FileKind::kOther, kOther, JournalUse::kSetAside},
      {kOther, FileKind::kLink, kOther, JournalUse::kSetAside},
      {kOther, FileKind::kRegular, kUser, JournalUse::kRefused},
      {kOther, FileKind::kRegular, std::nullopt, JournalUse::kRefused},
      {kOther, FileKind::kLink, kUser, JournalUse::kRefused},
      {kOther, FileKind::kFolder, kUser, JournalUse::kRefused},
      {kRoot, FileKind::kRegular, kUser, JournalUse::kRead},
  };
  for (const JournalCase& c : cases) {
    std::optional<OwnerId> saveOwner;
    if (c.saveOwner) {
      saveOwner = OwnerId{*c.saveOwner, kTeam};
    }
    FileStatus found = ownedBy(c.owner, kTeam, c.kind, 0600);
    EXPECT_EQ(journalUse(found, {kUser, kTeam}, saveOwner), c.use)
        << "a file of " << c.owner << ", kind " << static_cast<int>(c.kind) << ", save.dat of "
        << c.saveOwner.value_or(kRoot);
  }
}

// A journal as this run makes it is the user's, and no one else's to read
// or write, which only the user's own 0600 file is.
TEST(AccessPolicyTest, PrivateFileIsTheUsersAloneToReadAndWrite) {
  struct PrivateCase {
    uint64_t owner;
    unsigned mode;
    bool isPrivate;
  } cases[] = {
      {kUser, 0600, true},  {kUser, 0640, false},  {kUser, 0644, false},
      {kUser, 0400, false}, {kOther, 0600, false}, {kRoot, 0600, false},
  };
  for (const PrivateCase& c : cases) {
    FileStatus file = ownedBy(c.owner, kTeam, FileKind::kRegular, c.mode);
    EXPECT_EQ(isPrivateFileOf(file, {kUser, kTeam}), c.isPrivate)
        << "a file of " << c.owner << ", mode " << std::oct << c.mode;
  }
}

TEST(AccessPolicyTest, WithoutItsGroupANewFileLetsNoGroupIn) {
  struct Case {
    unsigned like;
    bool groupKept;
    unsigned given;
  } cases[] = {
      {0660, true, 0660},  {0660, false, 0600},  {0664, false, 0604},  {0640, false, 0600},
      {0606, false, 0606}, {02770, false, 0700}, {02770, true, 02770}, {0600, false, 0600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newFilePermissions(fs::perms(c.like), c.groupKept), fs::perms(c.given))
        << std::oct << c.like << (c.groupKept ? " with its group" : " without");
  }
}

// A new file is the user's: only where the old one was, or where root
// gives it the old owner, does a replace keep it; a teammate who may write
// another member's file saves it in place.
TEST(AccessPolicyTest, OnlyTheOwnerOrRootReplacesKeepingTheOwner) {
  struct OwnerCase {
    uint64_t fileOwner;
    uint64_t fileGroup;
    uint64_t user;
    bool keepsOwner;
  } cases[] = {
      {kUser, kTeam, kUser, true},  {kOther, kTeam, kUser, false}, {kOther, kOther, kUser, false},
      {kRoot, kRoot, kUser, false}, {kOther, kOther, kRoot, true}, {kRoot, kRoot, kRoot, true},
      {kUser, kOther, kUser, true},
  };
  for (const OwnerCase& c : cases) {
    FileStatus file = ownedBy(c.fileOwner, c.fileGroup, FileKind::kRegular, 0660);
    EXPECT_EQ(mayReplaceKeepingOwner(file, {c.user, kTeam}), c.keepsOwner)
        << "a file of " << c.fileOwner << ":" << c.fileGroup << ", user " << c.user;
  }
}

TEST(AccessPolicyTest, WithoutItsAclANewFileLetsOnlyItsOwnerIn) {
  const unsigned cases[][2] = {{0660, 0600}, {0640, 0600},  {0644, 0600}, {0600, 0600},
                               {0400, 0400}, {02770, 0700}, {04755, 0700}};
  for (const auto& [like, given] : cases) {
    EXPECT_EQ(ownerOnlyPermissions(fs::perms(like)), fs::perms(given)) << std::oct << like;
  }
}

}  // namespace
