#ifndef HABITATS_STORAGE_SAVE_FILE_H_
#define HABITATS_STORAGE_SAVE_FILE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "model/home_list.h"
#include "storage/checksum.h"
#include "storage/file_error.h"
#include "storage/file_names.h"
#include "storage/file_system.h"
#include "storage/save_format.h"

// The register is kept between runs in "save.dat" in the working directory;
// a file whose bytes a save would not give back is first kept as
// "save.dat.bak". Nothing here says anything: each function returns what it
// found.

// Removes the temporary files that a run killed during its save left beside
// "save.dat" or "save.dat.bak". Only for the holder of the lock.
FileError removeLeftoversOfKilledSaves(FileSystem& files);

// Appends the homes stored in "save.dat" to `homes`; what the next save
// would not give back, or why the file could not be read, and the id of
// the file's whole content, hashed as it is read.
LoadOutcome loadHomes(FileSystem& files, HomeList& homes);

// Whether the run must end at once, without a save: the file exists but
// could not be read.
bool mustNotUse(const LoadOutcome& loaded);

// Whether saving over the file that gave `loaded` must first keep a copy.
bool mustKeepOldFile(const LoadOutcome& loaded);

// Why saving at exit is bound to fail, proved, as far as it can be, by
// making and removing a new file where the save will make one.
// `keepOldFile` as for saveHomes. `inPlace`, when given, says whether the
// save will rewrite save.dat in place.
FileError checkSaveHomes(FileSystem& files, bool keepOldFile, bool* inPlace = nullptr);

// How many other names (hard links) the file save.dat has, which a save
// does not replace.
uint64_t otherNamesOfSaveFile(FileSystem& files);

// save.dat as an older version's journal names it: the file, not its
// content.
struct SavedFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t seconds = 0;  // a new file's time of last change
  int64_t nanoseconds = 0;
  bool inPlace = false;  // save.dat itself rewritten, to hold bytes of this CRC-32
  uint32_t crc = 0;

  bool operator==(const SavedFile&) const = default;
};

// save.dat as it is now, after its links, as an older version named it;
// all 0 when there is none.
SavedFile currentSaveFile(FileSystem& files);

// The CRC-32 of the bytes of save.dat, when they can be read.
std::optional<uint32_t> crcOfSaveFile(FileSystem& files);

// What a save is about to make save.dat hold: `content`, in a new file, or,
// with `inPlaceContent`, in save.dat itself rewritten with those bytes.
struct PendingSave {
  ContentId content;
  std::optional<std::string_view> inPlaceContent;
};

// Called once a save knows what it is about to make save.dat, and before it
// does; a failure stops the save, which fails with it.
using BeforeSaving = std::function<FileError(const PendingSave& save)>;

// Replaces "save.dat" with the records of every home in `homes`, whole or not
// at all. With `keepOldFile`, the file's current bytes are first kept as a
// new "save.dat.bak", an older one with other bytes being moved aside to
// "save.dat.bak.N", N one more than the highest there. On failure "save.dat"
// is as it was, unless the folder could not be synced after the new file
// took its name. `beforeSaving` is told what save.dat will hold.
FileError saveHomes(FileSystem& files, HomeList homes, bool keepOldFile,
                    const BeforeSaving& beforeSaving = {});

#endif  // HABITATS_STORAGE_SAVE_FILE_H_
