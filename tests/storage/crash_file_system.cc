/*
 * Simulates a one-folder disk in memory, on which a test can make a chosen call fail or cut the
 * power at it. Each file operation first passes through startCall(), which logs it, numbers it and
 * may end it there; only then are names, permissions and locks checked and the MemoryDisk changed.
 * Open files are MemoryFile objects that refer back to the system for its disk, its table of locks
 * and its log. The helpers that tests use to act as another process, and the lookups of users,
 * lock holders and random numbers, skip the log and so leave the numbering of calls alone.
 */
#include "storage/crash_file_system.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "storage/run/access_policy.h"

namespace fs = std::filesystem;

namespace {

// The bits of one octal digit of a mode; allows() shifts the digit that applies down to them.
const unsigned kReadBit = 4;
const unsigned kWriteBit = 2;
const unsigned kSearchBit = 1;

FileError missing() { return {FileError::kMissing, "No such file or directory"}; }
// Both this and notPermitted() are of kind kPermission; the text alone tells a refusal by the mode
// bits from one by ownership or the sticky rule.
FileError denied() { return {FileError::kPermission, "Permission denied"}; }
FileError notPermitted() { return {FileError::kPermission, "Operation not permitted"}; }
FileError exists() { return {FileError::kExists, "File exists"}; }

OwnerId runUser() { return {kRunUser, kRunUser}; }

// The name of `path` in the working folder, "." for the folder itself, and
// "" for a path that leads out of it: only the working folder's own names
// are on this disk.
std::string nameOf(const fs::path& path) {
  // Normalizing is by text alone: "./save.dat" and "x/../save.dat" both give "save.dat", while
  // "x/save.dat", "../save.dat" and absolute paths keep a parent and give "".
  fs::path normal = path.lexically_normal();
  if (normal == "." || normal == "./") {
    return ".";
  }
  return normal.has_parent_path() ? "" : normal.string();
}

// Whether the run's user has every permission of `access` on `inode`.
bool allows(const Inode& inode, unsigned access) {
  // Just one class counts, as in POSIX: an owner whom the owner's digit refuses is not let in by
  // the group's or the others'. For mode 0640 and the run user's group, the shift by 3 leaves 4 as
  // the low digit, so reading is allowed and writing is not. Higher digits left by the shift do no
  // harm, as `access` has low bits only.
  unsigned bits = inode.owner == kRunUser   ? inode.mode >> 6
                  : inode.group == kRunUser ? inode.mode >> 3
                                            : inode.mode;
  return (bits & access) == access;
}

}  // namespace

FileError noSpaceLeft() { return {FileError::kNoSpace, "No space left on device"}; }

FileError inputOutputError() { return {FileError::kFailed, "Input/output error"}; }

// A file opened on the disk: its inode, the name that it was opened by, for
// the record of calls, and its position.
class CrashFileSystem::MemoryFile : public OpenFile {
 public:
  MemoryFile(CrashFileSystem& system, InodeNumber number, std::string name, Access access)
      : system(system), number(number), name(std::move(name)), access(access) {}
  ~MemoryFile() override {
    // A lock lives as long as its handle, whether the handle was made by takeLock() or locked
    // later by lock(). A handle whose lock() was refused has `holdsLock` false and so leaves the
    // other holder's entry in place.
    if (access == Access::kLock || holdsLock) {
      system.locked.erase(number);
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  FileError read(std::string& bytes, size_t size) override {
    if (std::optional<FileError> failed = system.startCall("read " + name)) {
      return *failed;
    }
    const std::string& data = system.memory.inode(number).bytes;
    if (access != Access::kRead && access != Access::kLock) {
      return {FileError::kUnreadable, "Bad file descriptor"};
    }
    // At the end of the file nothing is appended and the read still succeeds, so a caller knows
    // the end by `bytes` not growing. The test also keeps substr() from throwing when a truncation
    // has left the position past the end.
    if (position < data.size()) {
      std::string_view piece = std::string_view(data).substr(position, size);
      bytes.append(piece);
      position += piece.size();
    }
    return {};
  }

  FileError write(std::string_view bytes) override {
    if (std::optional<FileError> failed =
            system.startCall("write " + name + " (" + std::to_string(bytes.size()) + " bytes)")) {
      return *failed;
    }
    if (access != Access::kWrite && access != Access::kAppend) {
      return {FileError::kFailed, "Bad file descriptor"};
    }
    // Appending goes to the end as it is at each write, wherever the position was, so it also
    // follows a truncation or another handle's writes.
    if (access == Access::kAppend) {
      position = system.memory.inode(number).bytes.size();
    }
    size_t written = 0;
    FileError failed = system.writeAt(number, position, bytes, written);
    // The position moves by what was really written, even on failure: of 10 bytes with room for 4,
    // 4 are on the disk, the position is 4 further and the result is noSpaceLeft().
    position += written;
    return failed;
  }

  // Both syncs do the same to the disk and differ only in the log, where a test can see which one
  // was asked for.
  FileError syncData() override { return sync("fdatasync "); }
  FileError sync() override { return sync("fsync "); }

  // Closing changes nothing on the disk and releases no lock; that waits for the handle's
  // destruction. The call is there to be logged and to be made to fail.
  FileError close() override { return system.startCall("close " + name).value_or(FileError()); }

  std::optional<FileStatus> status() override {
    if (system.startCall("fstat " + name)) {
      return std::nullopt;
    }
    return system.statusOfInode(number);
  }

  FileError setOwner(const OwnerId& owner) override {
    if (std::optional<FileError> failed = system.startCall("fchown " + name)) {
      return *failed;
    }
    Inode& inode = system.memory.inode(number);
    // The owner itself is never changed: the request must name the user who already owns the file,
    // and the run user's group, or it is refused. What remains to assign is the group.
    if (owner.user != static_cast<uint64_t>(inode.owner) ||
        owner.group != static_cast<uint64_t>(kRunUser)) {
      return notPermitted();
    }
    inode.group = static_cast<int>(owner.group);
    return {};
  }

  // Only the file's owner may give it a group, and only one of the run
  // user's, which is the run user's own group alone.
  FileError setGroup(const OwnerId& owner) override {
    if (std::optional<FileError> failed = system.startCall("fchown, the group alone, " + name)) {
      return *failed;
    }
    Inode& inode = system.memory.inode(number);
    if (inode.owner != kRunUser || owner.group != static_cast<uint64_t>(kRunUser)) {
      return notPermitted();
    }
    inode.group = static_cast<int>(owner.group);
    return {};
  }

  FileError readAccessAcl(std::string& acl) override {
    if (std::optional<FileError> failed = system.startCall("fgetxattr, the access ACL, " + name)) {
      return *failed;
    }
    // The ACL is added to what `acl` already holds, as read() adds to its buffer, so a caller
    // passes an empty string to get the ACL alone.
    acl += system.memory.inode(number).acl;
    return {};
  }

  // Only the file's owner may give it an ACL.
  FileError setAccessAcl(std::string_view acl) override {
    if (std::optional<FileError> failed = system.startCall("fsetxattr, the access ACL, " + name)) {
      return *failed;
    }
    Inode& inode = system.memory.inode(number);
    if (inode.owner != kRunUser) {
      return notPermitted();
    }
    inode.acl = acl;
    return {};
  }

  FileError setPermissions(fs::perms permissions) override {
    if (std::optional<FileError> failed = system.startCall("fchmod " + name)) {
      return *failed;
    }
    Inode& inode = system.memory.inode(number);
    if (inode.owner != kRunUser) {
      return notPermitted();
    }
    inode.mode = static_cast<unsigned>(permissions & fs::perms::mask);
    return {};
  }

  FileError reserveSpace(size_t size) override {
    if (std::optional<FileError> failed = system.startCall("fallocate " + name)) {
      return *failed;
    }
    Inode& inode = system.memory.inode(number);
    // Only growth beyond what the file already holds counts against the limit: with 40 bytes
    // written and 100 reserved, a request for 150 needs 50 more, and one for 80 needs none.
    size_t held = std::max(inode.bytes.size(), inode.allocated);
    size_t more = size > held ? size - held : 0;
    if (system.spaceLimit && system.memory.bytesUsed() + more > *system.spaceLimit) {
      return noSpaceLeft();
    }
    // The reservation never shrinks here, and the file's bytes stay as they are, so its reported
    // size does not change.
    inode.allocated = std::max(inode.allocated, size);
    return {};
  }

  FileError rewind() override {
    if (std::optional<FileError> failed = system.startCall("lseek " + name + " to its start")) {
      return *failed;
    }
    position = 0;
    return {};
  }

  FileError lock() override {
    if (std::optional<FileError> failed = system.startCall("flock " + name)) {
      return *failed;
    }
    // Locks go by inode, not by handle or process, so a second lock on the same file is refused
    // even when this program holds the first.
    if (system.locked.contains(number)) {
      return inUse();
    }
    system.locked[number] = {LockHolder::kThisProgram, kProcessId, "habitats"};
    // Without this the destructor would leave the entry behind, and the file would stay locked
    // after its handle has gone.
    holdsLock = true;
    return {};
  }

  FileError truncate(size_t size) override {
    if (std::optional<FileError> failed =
            system.startCall("ftruncate " + name + " (" + std::to_string(size) + " bytes)")) {
      return *failed;
    }
    if (access != Access::kWrite && access != Access::kAppend) {
      return {FileError::kFailed, "Invalid argument"};
    }
    // The position stays where it was, so a caller that means to write from the start rewinds as
    // well.
    system.memory.truncate(number, size);
    return {};
  }

 private:
  FileError sync(const std::string& call) {
    if (std::optional<FileError> failed = system.startCall(call + name)) {
      return *failed;
    }
    system.memory.syncFile(number);
    return {};
  }

  // A reference, which the destructor uses too, so the file system must outlive every file opened
  // on it.
  CrashFileSystem& system;
  InodeNumber number;
  std::string name;
  Access access;
  size_t position = 0;
  bool holdsLock = false;
};

CrashFileSystem::CrashFileSystem(MemoryDisk disk) : memory(std::move(disk)) {}

CrashFileSystem::~CrashFileSystem() = default;

// Calls are numbered from 0 in the order of the log, so failCall(2, error) fails the third call. A
// second error for the same number replaces the first.
void CrashFileSystem::failCall(size_t number, const FileError& error) { failures[number] = error; }

// Unlike failCall(), which fails one call, this fails the call `number` and all calls after it.
void CrashFileSystem::cutPowerAt(size_t number) { powerCut = number; }

std::optional<FileError> CrashFileSystem::startCall(const std::string& what) {
  // The number is taken before the call is logged, and failing calls are logged too, so a call's
  // number is its index in `callLog`. The same index in `usedBefore` gives the bytes in use just
  // before that call.
  size_t number = callLog.size();
  callLog.push_back(what);
  usedBefore.push_back(memory.bytesUsed());
  // The power cut is looked at first, so from there on an error set by failCall() no longer shows.
  if (powerCut && number >= *powerCut) {
    return inputOutputError();
  }
  auto failing = failures.find(number);
  if (failing != failures.end()) {
    return failing->second;
  }
  return std::nullopt;
}

std::optional<InodeNumber> CrashFileSystem::inodeAt(const fs::path& path) const {
  std::string name = nameOf(path);
  if (name == ".") {
    // The folder has an inode but no entry among the names, so it is answered here and not by a
    // search.
    return MemoryDisk::kFolderInode;
  }
  return name.empty() ? std::nullopt : memory.find(name);
}

// Whether this user may make, remove or replace the entry `name`: the folder
// must be writable, and the sticky rule must let the user change the file.
FileError CrashFileSystem::mayChangeEntry(const std::string& name) const {
  // Changing an entry takes both writing and searching the folder; the file's own mode plays no
  // part, so a read-only file can still be removed or replaced.
  if (!allows(memory.folder(), kWriteBit | kSearchBit)) {
    return denied();
  }
  std::optional<InodeNumber> number = memory.find(name);
  // A name that is still free has no owner to protect, so for a new entry the folder's permissions
  // alone decide.
  if (number && !mayRemoveOrReplace(statusOfInode(*number), statusOfInode(MemoryDisk::kFolderInode),
                                    runUser())) {
    return notPermitted();
  }
  return {};
}

FileError CrashFileSystem::openAs(const std::string& how, const fs::path& path, Access access,
                                  File& file) {
  if (std::optional<FileError> failed = startCall("open " + path.string() + " " + how)) {
    return *failed;
  }
  std::optional<InodeNumber> number = inodeAt(path);
  if (!number) {
    return missing();
  }
  const Inode& inode = memory.inode(*number);
  bool reading = access == Access::kRead || access == Access::kLock;
  // A folder is refused before its permissions are looked at, so the answer is the same whatever
  // its mode.
  if (inode.isFolder) {
    return notRegularFile();
  }
  if (!allows(inode, reading ? kReadBit : kWriteBit)) {
    // A refused read has a kind of its own, kUnreadable, so that callers can tell it from a
    // refused write, which is kPermission.
    return reading ? FileError{FileError::kUnreadable, "Permission denied"} : denied();
  }
  file = std::make_unique<MemoryFile>(*this, *number, nameOf(path), access);
  return {};
}

// The only folder is found by no path but its own, so holding it changes
// nothing.
FileError CrashFileSystem::pinFolder(const fs::path& folder, File& held) {
  if (std::optional<FileError> failed = startCall("hold the folder " + folder.string())) {
    return *failed;
  }
  if (nameOf(folder) != ".") {
    return missing();
  }
  // The handle is opened as kRead, not kLock, so letting it go does not erase a lock that is held
  // on the folder.
  held = std::make_unique<MemoryFile>(*this, MemoryDisk::kFolderInode, ".", Access::kRead);
  return {};
}

FileError CrashFileSystem::openForReading(const fs::path& path, File& file) {
  return openAs("to read", path, Access::kRead, file);
}

FileError CrashFileSystem::openWithoutFollowing(const fs::path& path, File& file,
                                                FileStatus& status) {
  FileError opened = openAs("to read, not through a link", path, Access::kRead, file);
  if (!opened.failed()) {
    // The open has just succeeded and nothing came between, so the name is sure to be found. The
    // status is read straight from the inode, which adds no call to the log.
    status = statusOfInode(*inodeAt(path));
  }
  return opened;
}

FileError CrashFileSystem::openForWriting(const fs::path& path, File& file) {
  return openAs("to write", path, Access::kWrite, file);
}

FileError CrashFileSystem::openForAppending(const fs::path& path, File& file) {
  return openAs("to append", path, Access::kAppend, file);
}

FileError CrashFileSystem::createExclusively(const fs::path& path, File& file) {
  return create(path, Access::kWrite, file);
}

FileError CrashFileSystem::createForAppending(const fs::path& path, File& file) {
  return create(path, Access::kAppend, file);
}

FileError CrashFileSystem::create(const fs::path& path, Access access, File& file) {
  if (std::optional<FileError> failed =
          startCall(std::string(access == Access::kAppend ? "create to append " : "create ") +
                    path.string())) {
    return *failed;
  }
  std::string name = nameOf(path);
  if (name.empty() || name == ".") {
    return name.empty() ? missing() : exists();
  }
  // An existing name is reported before the folder's permissions are checked, so kExists is the
  // answer even in a folder that the user may not write.
  if (memory.find(name)) {
    return exists();
  }
  if (FileError refused = mayChangeEntry(name); refused.failed()) {
    return refused;
  }
  // The file starts as the run user's own, with mode 0600 and the folder's default ACL as its
  // access ACL. The handle comes without a permission check, as the maker's does when open()
  // creates a file.
  InodeNumber number = memory.makeInode(kRunUser, kRunUser, 0600);
  memory.inode(number).acl = memory.folder().defaultAcl;
  memory.link(name, number);
  file = std::make_unique<MemoryFile>(*this, number, name, access);
  return {};
}

// The shared end of lockFolder() and lockFile(), which have logged the call and found the inode.
// Read permission is enough to lock, as flock() needs no file open for writing.
FileError CrashFileSystem::takeLock(InodeNumber number, const std::string& name, File& lock) {
  if (!allows(memory.inode(number), kReadBit)) {
    return denied();
  }
  if (locked.contains(number)) {
    return inUse();
  }
  // The entry must go in together with the kLock handle made below, whose destruction is what
  // takes it out again.
  locked[number] = {LockHolder::kThisProgram, kProcessId, "habitats"};
  lock = std::make_unique<MemoryFile>(*this, number, name, Access::kLock);
  return {};
}

FileError CrashFileSystem::lockFolder(const fs::path& folder, File& lock) {
  if (std::optional<FileError> failed = startCall("lock the folder " + folder.string())) {
    return *failed;
  }
  if (nameOf(folder) != ".") {
    return missing();
  }
  return takeLock(MemoryDisk::kFolderInode, ".", lock);
}

FileError CrashFileSystem::lockFile(const fs::path& path, File& lock) {
  if (std::optional<FileError> failed = startCall("lock " + path.string())) {
    return *failed;
  }
  std::optional<InodeNumber> number = inodeAt(path);
  if (!number) {
    return missing();
  }
  return takeLock(*number, nameOf(path), lock);
}

FileError CrashFileSystem::removeFile(const fs::path& path) {
  if (std::optional<FileError> failed = startCall("remove " + path.string())) {
    return *failed;
  }
  std::string name = nameOf(path);
  // The folder itself cannot be removed: "." is answered as a missing name, like one outside the
  // disk.
  if (name.empty() || name == "." || !memory.find(name)) {
    return missing();
  }
  if (FileError refused = mayChangeEntry(name); refused.failed()) {
    return refused;
  }
  memory.unlink(name);
  return {};
}

// The common path of the three renames: `what` only words the log entry, and `refusesTarget` is
// given the inode at the target's name, or nothing if the name is free, and decides whether the
// rename may go on.
FileError CrashFileSystem::rename(const std::string& what, const fs::path& from, const fs::path& to,
                                  const TargetCheck& refusesTarget) {
  if (std::optional<FileError> failed =
          startCall(what + " " + from.string() + " to " + to.string())) {
    return *failed;
  }
  std::string source = nameOf(from);
  std::string target = nameOf(to);
  if (source.empty() || source == "." || target.empty() || target == "." || !memory.find(source)) {
    return missing();
  }
  // The caller's condition comes before permissions, so a target that is taken is reported as such
  // even where the user could not have changed the folder.
  if (FileError refused = refusesTarget(memory.find(target)); refused.failed()) {
    return refused;
  }
  if (FileError refused = mayChangeEntry(source); refused.failed()) {
    return refused;
  }
  // The source's entry goes away and the target's may be replaced, so both must pass: in a sticky
  // folder, owning the source does not allow replacing another user's file.
  if (FileError refused = mayChangeEntry(target); refused.failed()) {
    return refused;
  }
  // Renaming a name to itself succeeds without touching the disk, but is still logged and checked
  // like any other.
  if (source != target) {
    memory.rename(source, target);
  }
  return {};
}

FileError CrashFileSystem::renameFile(const fs::path& from, const fs::path& to) {
  return rename("rename", from, to, [](std::optional<InodeNumber>) { return FileError(); });
}

FileError CrashFileSystem::renameWithoutReplacing(const fs::path& from, const fs::path& to) {
  return rename("rename without replacing", from, to,
                [](std::optional<InodeNumber> at) { return at ? exists() : FileError(); });
}

// Another process never changes the disk in the middle of a call, so the
// check and the rename are one step.
FileError CrashFileSystem::replaceIfStill(const fs::path& from, const fs::path& to,
                                          const std::optional<FileIdentity>& replaced) {
  return rename("rename, if still the file read,", from, to,
                [&replaced](std::optional<InodeNumber> at) {
                  // A free name is taken whether or not a file was read before. If a file is
                  // there, it must be the one read: with inode 7 in `replaced`, inode 9 at the
                  // name is refused, and so is any file when `replaced` is empty. The argument of
                  // otherFileAtName() tells these two refusals apart.
                  return at && (!replaced || *at != replaced->inode) ? otherFileAtName(!replaced)
                                                                     : FileError();
                });
}

// Acts outside the run: it logs no call, so the numbers given to failCall() and cutPowerAt() still
// hold, and it checks neither permissions nor the space limit.
bool CrashFileSystem::placeByAnotherProcess(const std::string& name, const std::string& bytes) {
  // With a cut at 5 and calls 0 to 4 logged, the next call would already fail, so the other
  // process can do nothing either.
  if (powerCut && callLog.size() >= *powerCut) {
    return false;
  }
  std::string temporary = name + ".copy";
  InodeNumber number = memory.makeInode(kRunUser, kRunUser, 0644);
  memory.write(number, 0, bytes);
  // The bytes are synced before the name leads to them, and the folder after the rename, so that a
  // later power cut finds the new file whole at its name.
  memory.syncFile(number);
  memory.link(temporary, number);
  memory.rename(temporary, name);
  memory.syncFolder();
  return true;
}

FileError CrashFileSystem::syncFolder(const fs::path& folder) {
  if (std::optional<FileError> failed = startCall("sync the folder " + folder.string())) {
    return *failed;
  }
  if (nameOf(folder) != ".") {
    // Both refusals here are kUnreadable, where namesIn() answers the same two cases with kMissing
    // and kPermission.
    return {FileError::kUnreadable, "No such file or directory"};
  }
  if (!allows(memory.folder(), kReadBit)) {
    return {FileError::kUnreadable, "Permission denied"};
  }
  memory.syncFolder();
  return {};
}

FileError CrashFileSystem::namesIn(const fs::path& folder, std::vector<std::string>& names) {
  if (std::optional<FileError> failed = startCall("list the folder " + folder.string())) {
    return *failed;
  }
  if (nameOf(folder) != ".") {
    return missing();
  }
  if (!allows(memory.folder(), kReadBit)) {
    return denied();
  }
  std::vector<std::string> listed = memory.names();
  // The names are added after those already in `names`, which is not cleared.
  names.insert(names.end(), listed.begin(), listed.end());
  return {};
}

// Reads the disk without logging, so the permission checks inside other calls can use it without
// shifting the numbers of later calls.
FileStatus CrashFileSystem::statusOfInode(InodeNumber number) const {
  const Inode& inode = memory.inode(number);
  FileStatus status;
  status.kind = inode.isFolder ? FileKind::kFolder : FileKind::kRegular;
  // All files share the one device number 1, so the inode alone tells two files apart.
  status.identity = {1, number};
  status.size = static_cast<int64_t>(inode.bytes.size());
  status.modifiedNanoseconds = inode.modified;
  // Links are counted from the folder's names, so a file that was removed while still open has 0.
  status.links = 0;
  for (const std::string& name : memory.names()) {
    status.links += memory.find(name) == number ? 1 : 0;
  }
  status.ownerId = {static_cast<uint64_t>(inode.owner), static_cast<uint64_t>(inode.group)};
  status.permissions = static_cast<fs::perms>(inode.mode);
  return status;
}

std::optional<FileStatus> CrashFileSystem::statusAt(const std::string& call, const fs::path& path) {
  // A call made to fail and a name that is not there give the same empty result; the error itself
  // is dropped.
  if (startCall(call + " " + path.string())) {
    return std::nullopt;
  }
  std::optional<InodeNumber> number = inodeAt(path);
  return number ? std::optional<FileStatus>(statusOfInode(*number)) : std::nullopt;
}

std::optional<FileStatus> CrashFileSystem::statusOf(const fs::path& path) {
  return statusAt("stat", path);
}

// The disk has no links, so a name is the file itself.
std::optional<FileStatus> CrashFileSystem::linkStatusOf(const fs::path& path) {
  return statusAt("lstat", path);
}

std::optional<fs::path> CrashFileSystem::linkTarget(const fs::path& link) {
  // The answer is empty whether or not the call fails, so its error is ignored; the call is made
  // only to be logged and counted.
  static_cast<void>(startCall("read the link " + link.string()));
  return std::nullopt;
}

fs::perms CrashFileSystem::defaultPermissions() {
  return fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
         fs::perms::others_read;
}

OwnerId CrashFileSystem::thisUser() { return runUser(); }

// The test's users have names; any other user is known by number alone.
std::optional<std::string> CrashFileSystem::userName(uint64_t user) {
  for (const auto& [number, name] : {std::pair<int, const char*>{kRoot, "root"},
                                     {kRunUser, kRunUserName},
                                     {kOtherUser, kOtherUserName}}) {
    if (user == static_cast<uint64_t>(number)) {
      return name;
    }
  }
  return std::nullopt;
}

// The numbers follow a fixed sequence, so a test can work out in advance what the run will draw:
// the first is nthRandomNumber(0), the third nthRandomNumber(2), which is 0x5eed000000000002.
uint64_t CrashFileSystem::randomNumber() { return nthRandomNumber(randomNumbersGiven++); }

uint64_t CrashFileSystem::nthRandomNumber(uint64_t number) { return 0x5eed000000000000 + number; }

LockHolder CrashFileSystem::lockHolder(const FileIdentity& file) {
  auto held = locked.find(file.inode);
  if (held == locked.end()) {
    return {LockHolder::kNobody, 0, ""};
  }
  return held->second;
}

// Puts a lock in the table with no handle behind it, so nobody's destructor is due to release it.
// It replaces a holder already there, and does nothing if the name is not on the disk.
void CrashFileSystem::holdLock(const std::string& name, const LockHolder& holder) {
  std::optional<InodeNumber> number = inodeAt(name);
  if (number) {
    locked[*number] = holder;
  }
}

// Writes what fits in the space left, and fails if that is not all.
FileError CrashFileSystem::writeAt(InodeNumber number, size_t offset, std::string_view bytes,
                                   size_t& written) {
  // The room held for the file is filled before the disk's free space.
  size_t held = std::max(memory.inode(number).bytes.size(), memory.inode(number).allocated);
  size_t end = offset + bytes.size();
  size_t more = end > held ? end - held : 0;
  size_t fits = bytes.size();
  if (spaceLimit && memory.bytesUsed() + more > *spaceLimit) {
    // The limit may have been set below what is already used; the comparison keeps the unsigned
    // subtraction from wrapping round to a huge room.
    size_t room = *spaceLimit > memory.bytesUsed() ? *spaceLimit - memory.bytesUsed() : 0;
    // With 100 bytes held, an offset of 80, 50 bytes to write and 10 free, 20 go into the held
    // room and 10 into the free space, so 30 are written and the write fails. At or past the end
    // of the held room only the free space is left.
    fits = held > offset ? std::min(bytes.size(), held - offset + room) : room;
  }
  if (fits > 0) {
    memory.write(number, offset, std::string(bytes.substr(0, fits)));
  }
  // Set on failure as well, since MemoryFile::write() moves its position by it.
  written = fits;
  return fits < bytes.size() ? noSpaceLeft() : FileError();
}
