#ifndef HABITATS_TESTS_STORAGE_MEMORY_DISK_H_
#define HABITATS_TESTS_STORAGE_MEMORY_DISK_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The disk under one folder, held in memory, as an ordinary journaling file
// system keeps it: what was synced is durable, and what was not may be lost
// at a power cut. Each file's data has a durable part and the writes since
// its last sync; the folder has durable entries and the changes to them
// since its last sync. A power cut may keep any of those changes and not
// others, and any prefix of a file's unsynced writes, so crashStates lists
// the states that one may leave, in the manner of Pillai et al. (OSDI 2014):
// each file's unsynced writes cut at a few points, the folder's unsynced
// changes undone each independently. A file system that orders metadata
// before data, as ext4 mounted data=writeback does, may also keep a file's
// new length without its new bytes: the cut kZeroedUnsynced keeps the
// length that every write gave and reads zeros where no durable byte was.
//
// The disk only keeps bytes and names: permissions, descriptors and errors
// are the file system's above it.

using InodeNumber = uint64_t;

// A file: its kind, its owner and mode, and its data.
struct Inode {
  bool isFolder = false;
  int owner = 0;
  int group = 0;
  unsigned mode = 0;  // the permission bits, with the sticky bit
  std::string acl;    // its access ACL, opaque; none where empty
  // A folder's default ACL, which every file made in it takes as its
  // access ACL.
  std::string defaultAcl;
  std::string bytes;     // as a read sees them now
  size_t allocated = 0;  // the room that fallocate holds for it, which may pass its size
  int64_t modified = 0;
  std::string durable;  // as a power cut keeps them at least
  int64_t durableModified = 0;
  // The writes since the last sync, in order, which a power cut keeps a
  // prefix of: `bytes` at `offset`, or, with `truncation`, the size `offset`.
  struct Write {
    size_t offset = 0;
    std::string bytes;
    bool truncation = false;
  };
  std::vector<Write> unsynced;
};

// What one power cut leaves: which of the folder's unsynced changes are
// kept, in order, and where each file's unsynced writes are cut, as the
// number of their bytes kept (absent: all kept), or kZeroedUnsynced.
inline constexpr size_t kZeroedUnsynced = static_cast<size_t>(-1);

struct CrashState {
  std::vector<bool> changesKept;
  std::map<InodeNumber, size_t> bytesKept;
  std::string description;
};

class MemoryDisk {
 public:
  // An empty folder of `owner`, with the permission bits `mode`.
  MemoryDisk(int owner, unsigned mode);

  // The folder's own inode, its owner and mode.
  Inode& folder() { return inodes.at(kFolderInode); }
  const Inode& folder() const { return inodes.at(kFolderInode); }
  static constexpr InodeNumber kFolderInode = 1;

  std::optional<InodeNumber> find(const std::string& name) const;
  Inode& inode(InodeNumber number) { return inodes.at(number); }
  const Inode& inode(InodeNumber number) const { return inodes.at(number); }

  // The names of the folder, in name order.
  std::vector<std::string> names() const;

  // A new file, empty and under no name yet.
  InodeNumber makeInode(int owner, int group, unsigned mode);

  // Changes to the folder, each durable only once the folder is synced.
  void link(const std::string& name, InodeNumber number);
  void unlink(const std::string& name);
  void rename(const std::string& from, const std::string& to);

  // Changes to a file's data, each durable only once the file is synced.
  void write(InodeNumber number, size_t offset, const std::string& bytes);
  void truncate(InodeNumber number, size_t size);

  void syncFile(InodeNumber number);
  void syncFolder();

  // Makes everything durable, as a run killed leaves the disk once the
  // system has written its cache back.
  void settle();

  // The room that every file under a name takes: its bytes as a read sees
  // them now, or the room held for it, if more.
  size_t bytesUsed() const;

  // The distinct states that a power cut now may leave, the one that keeps
  // everything first.
  std::vector<CrashState> crashStates() const;

  // The disk as the power cut `state` leaves it, everything in it durable.
  MemoryDisk afterCrash(const CrashState& state) const;

  // Every name with its content, for telling crash states apart.
  std::string listing() const;

 private:
  // One change to the folder: `name` now gives `number`, or nothing; a
  // rename also takes `from` away, in the same change.
  struct Change {
    std::string name;
    std::optional<InodeNumber> number;
    std::string from;
    std::string description;
  };

  static void apply(const Change& change, std::map<std::string, InodeNumber>& entries);
  std::vector<std::vector<bool>> changeSubsets() const;
  std::vector<std::map<InodeNumber, size_t>> cuts(
      const std::map<std::string, InodeNumber>& named) const;
  std::string describe(const std::vector<bool>& kept,
                       const std::map<InodeNumber, size_t>& bytesKept,
                       const std::map<std::string, InodeNumber>& named) const;

  std::map<InodeNumber, Inode> inodes;
  std::map<std::string, InodeNumber> entries;
  std::map<std::string, InodeNumber> durableEntries;
  std::vector<Change> unsyncedChanges;
  InodeNumber nextInode = kFolderInode + 1;
  int64_t clock = 0;
};

#endif  // HABITATS_TESTS_STORAGE_MEMORY_DISK_H_
