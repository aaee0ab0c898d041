#ifndef HABITATS_STORAGE_SAVE_FILE_H_
#define HABITATS_STORAGE_SAVE_FILE_H_

#include <sys/types.h>

#include "model/home_list.h"
#include "storage/file_error.h"
#include "storage/save_format.h"

// The register is kept between runs in "save.dat" in the working directory;
// a file whose bytes a save would not give back is first kept as
// "save.dat.bak". Nothing here says anything: each function returns what it
// found.

inline constexpr char kSaveFileName[] = "save.dat";
inline constexpr char kBackupFileName[] = "save.dat.bak";

// Removes the temporary files that a run killed during its save left beside
// "save.dat" or "save.dat.bak". Only for the holder of the lock.
FileError removeLeftoversOfKilledSaves();

// Appends the homes stored in "save.dat" to `homes`; what the next save
// would not give back, or why the file could not be read.
LoadOutcome loadHomes(HomeList& homes);

// Whether the run must end at once, without a save: the file exists but
// could not be read.
bool mustNotUse(const LoadOutcome& loaded);

// Whether saving over the file that gave `loaded` must first keep a copy.
bool mustKeepOldFile(const LoadOutcome& loaded);

// Why saving at exit is bound to fail, proved, as far as it can be, by
// making and removing a new file where the save will make one.
// `keepOldFile` as for saveHomes.
FileError checkSaveHomes(bool keepOldFile);

// How many other names (hard links) the file save.dat has, which a save
// does not replace.
nlink_t otherNamesOfSaveFile();

// Replaces "save.dat" with the records of every home in `homes`, whole or not
// at all. With `keepOldFile`, the file's current bytes are first kept as a
// new "save.dat.bak", an older one with other bytes being moved aside to
// "save.dat.bak.N", N one more than the highest there. On failure "save.dat"
// is as it was.
FileError saveHomes(HomeList homes, bool keepOldFile);

#endif  // HABITATS_STORAGE_SAVE_FILE_H_
