#ifndef HABITATS_STORAGE_RUN_SAVE_FILE_H_
#define HABITATS_STORAGE_RUN_SAVE_FILE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/home_list.h"
#include "storage/files/file_error.h"
#include "storage/files/file_system.h"
#include "storage/formats/checksum.h"
#include "storage/formats/save_format.h"
#include "storage/run/file_names.h"
#include "storage/run/file_replace.h"

// The register is kept between runs in "save.dat" in the working directory;
// a file whose bytes a save would not give back is first kept as
// "save.dat.bak". Nothing here says anything: each function returns what it
// found.

// save.dat as a run finds it at start-up, its links followed once: the
// file that they finally name, its folder, and that file, held open for the
// run, where it exists. Every later look at save.dat's bytes or its owner is
// made on what is held, and every name beside it is found in the folder
// held, never by a path again.
struct HeldSaveFile {
  std::filesystem::path target;
  File folder;                       // empty where the folder could not be held
  File file;                         // empty where there is none, or once a save no longer needs it
  std::optional<FileStatus> status;  // the file's, as opened; nothing where there is none
};

// The file that the run read as save.dat, which alone a save replaces;
// nothing where there was none.
std::optional<FileIdentity> fileRead(const HeldSaveFile& held);

// Follows the links of "save.dat", holds the folder of the file that they
// name and opens that file, never through a link. kMissing, with
// `held.target` where a new file is to be made, where there is none.
FileError holdSaveFile(FileSystem& files, HeldSaveFile& held);

// Whether the held file is one that the kernel would refuse this user to
// open as a file to create: another user's, planted in a sticky folder that
// all may write; its owner's journal beside it is not to be trusted either.
FileError checkUsable(FileSystem& files, const HeldSaveFile& held);

// Appends the homes stored in the open save file `file` to `homes`; what
// the next save would not give back, or why the file could not be read, and
// the id of the file's whole content, hashed as it is read.
LoadOutcome loadHomes(OpenFile& file, HomeList& homes);

// loadHomes of "save.dat", held for this call alone.
LoadOutcome loadHomes(FileSystem& files, HomeList& homes);

// Whether the run must end at once, without a save: the file exists but
// could not be read.
bool mustNotUse(const LoadOutcome& loaded);

// Whether saving over the file that gave `loaded` must first keep a copy.
bool mustKeepOldFile(const LoadOutcome& loaded);

// Why the held file's bytes cannot be kept as save.dat.bak, proved by
// making and removing a new file at its name, as a save that keeps them
// makes one.
FileError probeBackupByMakingAFile(FileSystem& files);

// Why saving at exit over the held file is bound to fail, proved, as far as
// it can be, by making and removing a new file where the save will make one.
// `keepOldFile` as for saveHomes. `inPlace`, when given, says whether the
// save will rewrite save.dat in place.
FileError probeSaveByMakingAFile(FileSystem& files, const HeldSaveFile& held, bool keepOldFile,
                                 bool* inPlace = nullptr);

// How many other names (hard links) the held file has, which a save does
// not replace.
uint64_t otherNamesOfSaveFile(const HeldSaveFile& held);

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

// A save made ready to give save.dat its new content.
struct ReadySave {
  ReadyReplace replace;
  ContentId content;  // of the new content

  PendingSave pending() const { return {content, replace.inPlaceContent()}; }
};

// Makes ready the replace of the held file, at its target, with the records
// of every home in `homes`, as prepareReplace does; only the held file is
// ever replaced or rewritten in place, and where none was held, nothing. With `keepOldFile`, the
// held file's bytes are first kept as a new "save.dat.bak", an older one with other bytes being
// moved aside to "save.dat.bak.N", N one more than the highest there.
FileError prepareSave(FileSystem& files, HeldSaveFile& held, HomeList homes, bool keepOldFile,
                      ReadySave& ready);

// Gives save.dat its new content, as commitReplace does. Where a new file
// takes the name, the held file is given up first, since some systems
// refuse a rename over an open file; its bytes are kept, or need no keeping.
// The new file is then the one that the next save may replace.
FileError commitSave(FileSystem& files, HeldSaveFile& held, ReadySave& ready);

// prepareSave, commitSave, then syncReplacedName, for a save that marks
// nothing: whole or not at all. On failure the file is as it was, unless
// the folder could not be synced after the new file took its name.
FileError saveHomes(FileSystem& files, HeldSaveFile& held, HomeList homes, bool keepOldFile);

// saveHomes over "save.dat", held for this call alone.
FileError saveHomes(FileSystem& files, HomeList homes, bool keepOldFile);

// probeSaveByMakingAFile and otherNamesOfSaveFile of "save.dat", held for this call
// alone.
FileError probeSaveByMakingAFile(FileSystem& files, bool keepOldFile);
uint64_t otherNamesOfSaveFile(FileSystem& files);

#endif  // HABITATS_STORAGE_RUN_SAVE_FILE_H_
