/*
 * Models one folder whose every change lands at once in a live view and is also queued, so that
 * the outcome of a power cut can be computed at any moment. A sync copies the live view over the
 * durable one and empties the queue. crashStates pairs subsets of the folder's queue with cut
 * points in the files' queues, and afterCrash replays each pairing over the durable view into a
 * separate disk. Files and names are queued apart, so syncing one leaves the other at risk.
 */
#include "storage/memory_disk.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// Up to this many unsynced changes to the folder, a power cut may keep any
// subset of them; past it, the subsets would be too many to try, and the
// states kept are the prefixes, each change undone alone and each kept
// alone.
const size_t kFewChanges = 4;

// The unsynced writes of a file as units that a power cut keeps a prefix
// of: each byte written, and each truncation.
size_t unitsOf(const std::vector<Inode::Write>& writes) {
  size_t units = 0;
  for (const Inode::Write& write : writes) {
    // Writing "abc", truncating, then writing "de" makes 3 + 1 + 2 = 6 units.
    units += write.truncation ? 1 : write.bytes.size();
  }
  return units;
}

void applyWrite(std::string& bytes, size_t offset, std::string_view written) {
  // The string must grow before the replace, which throws when the offset lies past the end.
  // Writing "X" at offset 4 of "ab" gives five bytes, the gap filled with two zeros.
  if (bytes.size() < offset + written.size()) {
    bytes.resize(offset + written.size());
  }
  bytes.replace(offset, written.size(), written);
}

// `durable` with the first `units` units of `writes`.
std::string keptBytes(std::string durable, const std::vector<Inode::Write>& writes, size_t units) {
  for (const Inode::Write& write : writes) {
    if (write.truncation) {
      // Stopping here keeps the order: nothing queued after the cut may take effect. With "abc" at
      // 0, a truncation to 1 and "de" at 1 over an empty file, 3 units give "abc", 4 give "a" and
      // 5 give "ad".
      if (units == 0) {
        break;
      }
      durable.resize(write.offset);
      --units;
      continue;
    }
    size_t taken = std::min(units, write.bytes.size());
    applyWrite(durable, write.offset, std::string_view(write.bytes).substr(0, taken));
    units -= taken;
    if (taken < write.bytes.size()) {
      break;
    }
  }
  return durable;
}

// The bytes of `durable`, at the length that all of `writes` give it, zeros
// past the shortest length it had meanwhile: what a power cut leaves where
// the length reached the disk and the bytes did not.
std::string zeroedBytes(const std::string& durable, const std::vector<Inode::Write>& writes) {
  size_t kept = durable.size();
  for (const Inode::Write& write : writes) {
    if (write.truncation) {
      // Bytes cut off by a truncation do not come back when the file grows again. If "abcdef" is
      // truncated to 2 and "xyz" is written at 2, the result is "ab" and three zeros. Overwrites
      // within the kept length show the old durable bytes.
      kept = std::min(kept, write.offset);
    }
  }
  std::string bytes(keptBytes(durable, writes, unitsOf(writes)).size(), '\0');
  std::copy_n(durable.begin(), std::min(kept, bytes.size()), bytes.begin());
  return bytes;
}

// The cut points tried: nothing kept, half, all but the last unit, all, and
// the length kept with the bytes zeroed.
std::vector<size_t> cutPoints(size_t units) {
  // The set merges points that coincide: 5 units give 0, 2, 4, 5 and the zeroed case, while 1 unit
  // gives just 0, 1 and the zeroed case.
  std::set<size_t> points = {0, units / 2, units - 1, units, kZeroedUnsynced};
  return {points.begin(), points.end()};
}

}  // namespace

MemoryDisk::MemoryDisk(int owner, unsigned mode) {
  Inode& root = inodes[kFolderInode];
  root.isFolder = true;
  root.owner = owner;
  root.group = owner;
  root.mode = mode;
}

std::optional<InodeNumber> MemoryDisk::find(const std::string& name) const {
  auto found = entries.find(name);
  if (found == entries.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::vector<std::string> MemoryDisk::names() const {
  std::vector<std::string> names;
  for (const auto& [name, number] : entries) {
    names.push_back(name);
  }
  return names;
}

InodeNumber MemoryDisk::makeInode(int owner, int group, unsigned mode) {
  // Numbers are not reused, and an unlinked inode stays in the map, because durable entries or
  // queued changes may still refer to it.
  InodeNumber number = nextInode++;
  Inode& made = inodes[number];
  made.owner = owner;
  made.group = group;
  made.mode = mode;
  made.modified = made.durableModified = ++clock;
  return number;
}

// Serves both the live entries and the replay after a crash. A change carries its inode number, so
// a rename that is kept still names the file when the link before it was undone; erasing a name
// that is absent does nothing.
void MemoryDisk::apply(const Change& change, std::map<std::string, InodeNumber>& entries) {
  if (!change.from.empty()) {
    // Erased before the new name is set, so that renaming a file to its own name leaves it in
    // place.
    entries.erase(change.from);
  }
  if (change.number) {
    entries[change.name] = *change.number;
  } else {
    entries.erase(change.name);
  }
}

void MemoryDisk::link(const std::string& name, InodeNumber number) {
  Change change{name, number, "", "the new name " + name};
  apply(change, entries);
  unsyncedChanges.push_back(std::move(change));
}

void MemoryDisk::unlink(const std::string& name) {
  Change change{name, std::nullopt, "", "the removal of " + name};
  apply(change, entries);
  unsyncedChanges.push_back(std::move(change));
}

void MemoryDisk::rename(const std::string& from, const std::string& to) {
  // Throws if `from` is not in the folder, before anything has changed.
  Change change{to, entries.at(from), from, "the rename of " + from + " to " + to};
  apply(change, entries);
  unsyncedChanges.push_back(std::move(change));
}

void MemoryDisk::write(InodeNumber number, size_t offset, const std::string& bytes) {
  Inode& file = inodes.at(number);
  applyWrite(file.bytes, offset, bytes);
  file.modified = ++clock;
  file.unsynced.push_back({offset, bytes, false});
}

void MemoryDisk::truncate(InodeNumber number, size_t size) {
  Inode& file = inodes.at(number);
  file.bytes.resize(size);
  // As ftruncate frees the blocks past the new end, those held ahead too.
  file.allocated = std::min(file.allocated, size);
  file.modified = ++clock;
  file.unsynced.push_back({size, "", true});
}

void MemoryDisk::syncFile(InodeNumber number) {
  Inode& file = inodes.at(number);
  // The durable bytes and the emptied queue must change together, since a crash replays the queue
  // on top of the durable bytes.
  file.durable = file.bytes;
  file.durableModified = file.modified;
  file.unsynced.clear();
}

void MemoryDisk::syncFolder() {
  durableEntries = entries;
  unsyncedChanges.clear();
}

void MemoryDisk::settle() {
  for (auto& [number, file] : inodes) {
    syncFile(number);
  }
  syncFolder();
}

size_t MemoryDisk::bytesUsed() const {
  size_t used = 0;
  for (const auto& [name, number] : entries) {
    used += std::max(inodes.at(number).bytes.size(), inodes.at(number).allocated);
  }
  return used;
}

std::vector<std::vector<bool>> MemoryDisk::changeSubsets() const {
  size_t count = unsyncedChanges.size();
  std::set<std::vector<bool>> subsets;
  if (count <= kFewChanges) {
    // Each bit of the counter decides one change: with three changes, 5 is binary 101 and keeps
    // the first and the third. With no changes the loop still runs once and yields one empty
    // subset, so crashStates goes on to try the files' cuts.
    for (size_t bits = 0; bits < (size_t{1} << count); ++bits) {
      std::vector<bool> kept(count);
      for (size_t i = 0; i < count; ++i) {
        kept[i] = (bits >> i & 1) != 0;
      }
      subsets.insert(kept);
    }
  } else {
    // Five changes give 6 prefixes, 5 with one undone and 5 with one kept; two of these repeat a
    // prefix, which leaves 14 subsets instead of 32.
    for (size_t i = 0; i <= count; ++i) {
      std::vector<bool> prefix(count, false);
      std::fill(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(i), true);
      subsets.insert(prefix);
    }
    for (size_t i = 0; i < count; ++i) {
      std::vector<bool> undoneAlone(count, true);
      undoneAlone[i] = false;
      std::vector<bool> keptAlone(count, false);
      keptAlone[i] = true;
      subsets.insert(undoneAlone);
      subsets.insert(keptAlone);
    }
  }
  // Everything kept first, then nothing, then the others.
  std::vector<std::vector<bool>> ordered(subsets.rbegin(), subsets.rend());
  return ordered;
}

std::vector<std::map<InodeNumber, size_t>> MemoryDisk::cuts(
    const std::map<std::string, InodeNumber>& named) const {
  // Starts with one empty combination for the first file to extend; it is also the whole result
  // when no named file has unsynced writes.
  std::vector<std::map<InodeNumber, size_t>> combinations = {{}};
  std::set<InodeNumber> seen;
  for (const auto& [name, number] : named) {
    const Inode& file = inodes.at(number);
    // A file under two names is cut once, as both names share its data.
    if (file.unsynced.empty() || !seen.insert(number).second) {
      continue;
    }
    std::vector<std::map<InodeNumber, size_t>> extended;
    // Each file multiplies the combinations by its number of points, so two files with five points
    // each give 25.
    for (size_t point : cutPoints(unitsOf(file.unsynced))) {
      for (std::map<InodeNumber, size_t> combination : combinations) {
        combination[number] = point;
        extended.push_back(std::move(combination));
      }
    }
    combinations = std::move(extended);
  }
  return combinations;
}

std::vector<CrashState> MemoryDisk::crashStates() const {
  std::vector<CrashState> states;
  std::set<std::string> listings;
  for (const std::vector<bool>& kept : changeSubsets()) {
    // The names are worked out for each subset, since only files that still have a name after the
    // crash are worth cutting.
    std::map<std::string, InodeNumber> named = durableEntries;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (kept[i]) {
        apply(unsyncedChanges[i], named);
      }
    }
    for (const std::map<InodeNumber, size_t>& bytesKept : cuts(named)) {
      CrashState state{kept, bytesKept, describe(kept, bytesKept, named)};
      // Different cuts can leave the same disk, so each candidate is built and compared by its
      // listing; the first one found stands for its equals.
      if (listings.insert(afterCrash(state).listing()).second) {
        states.push_back(std::move(state));
      }
    }
  }
  return states;
}

// `state` must come from this disk with no change or sync since, because its flags index the
// present queue. This disk is left as it was, so many states can be tried from it.
MemoryDisk MemoryDisk::afterCrash(const CrashState& state) const {
  MemoryDisk crashed(folder().owner, folder().mode);
  // The constructor sets the group to the owner, so the real group is copied over it.
  crashed.folder().group = folder().group;
  crashed.folder().defaultAcl = folder().defaultAcl;
  // Numbers and times carry on from here, so files made after the crash do not clash with the
  // survivors.
  crashed.nextInode = nextInode;
  crashed.clock = clock;
  crashed.entries = durableEntries;
  for (size_t i = 0; i < state.changesKept.size(); ++i) {
    if (state.changesKept[i]) {
      apply(unsyncedChanges[i], crashed.entries);
    }
  }
  crashed.durableEntries = crashed.entries;
  for (const auto& [name, number] : crashed.entries) {
    Inode file = inodes.at(number);
    auto cut = state.bytesKept.find(number);
    size_t units = cut == state.bytesKept.end() ? unitsOf(file.unsynced) : cut->second;
    file.bytes = units == kZeroedUnsynced ? zeroedBytes(file.durable, file.unsynced)
                                          : keptBytes(file.durable, file.unsynced, units);
    // With no units kept, the file also gets back its last durable time; any other cut, the zeroed
    // one included, keeps the latest time.
    file.modified = units == 0 ? file.durableModified : file.modified;
    file.unsynced.clear();
    file.durable = file.bytes;
    file.durableModified = file.modified;
    crashed.inodes[number] = std::move(file);
  }
  return crashed;
}

std::string MemoryDisk::describe(const std::vector<bool>& kept,
                                 const std::map<InodeNumber, size_t>& bytesKept,
                                 const std::map<std::string, InodeNumber>& named) const {
  std::string description;
  auto add = [&description](const std::string& part) {
    description += (description.empty() ? "" : "; ") + part;
  };
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]) {
      add(unsyncedChanges[i].description + " undone");
    }
  }
  for (const auto& [number, units] : bytesKept) {
    size_t all = unitsOf(inodes.at(number).unsynced);
    // The search finds a name, as cuts takes its inodes from `named`. The init capture copies
    // `number`, since lambdas could not capture a structured binding before C++20.
    auto name = std::find_if(named.begin(), named.end(), [number = number](const auto& entry) {
      return entry.second == number;
    });
    // Tested first because kZeroedUnsynced is the largest size_t and would not pass as less than
    // `all`.
    if (units == kZeroedUnsynced) {
      add(name->first + " keeps its length, its " + std::to_string(all) + " unsynced bytes zeroed");
    } else if (units < all) {
      add(name->first + " keeps " + std::to_string(units) + " of its " + std::to_string(all) +
          " unsynced bytes");
    }
  }
  return description.empty() ? "everything kept" : description;
}

std::string MemoryDisk::listing() const {
  std::string listed;
  for (const auto& [name, number] : entries) {
    const Inode& file = inodes.at(number);
    // The inode number and time set apart files with equal bytes, and the size shows where the
    // content ends even if it holds line feeds.
    listed += name + " " + std::to_string(number) + " " + std::to_string(file.modified) + " " +
              std::to_string(file.bytes.size()) + "\n" + file.bytes + "\n";
  }
  return listed;
}
