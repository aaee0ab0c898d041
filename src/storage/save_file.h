#ifndef HABITATS_STORAGE_SAVE_FILE_H_
#define HABITATS_STORAGE_SAVE_FILE_H_

#include "model/home_list.h"
#include "storage/file_error.h"
#include "storage/save_format.h"

// The register is kept between runs in "save.dat" in the working directory;
// a file whose bytes a save would not give back is first kept as
// "save.dat.bak". Storage says what goes wrong on standard error here, and
// nowhere else.

inline constexpr char kSaveFileName[] = "save.dat";

// Makes this process the only run of the program on the file that
// "save.dat" names, until unlockSaveFile or its end, however it ends. The
// folder of that file is locked, or, where the folder cannot be opened, a
// lock file in it. kInUse, said on standard error, when another run holds
// the lock; any other failure is warned of, and the run may go on unlocked.
FileError lockSaveFile();

// Gives the lock up, and removes the lock file if there is one.
void unlockSaveFile();

// Removes the temporary files that a run killed during its save left beside
// "save.dat" or "save.dat.bak". Only for the holder of the lock. Says
// nothing.
FileError removeLeftoversOfKilledSaves();

// Appends the homes stored in "save.dat" to `homes`, and says on standard
// error, in line order, what the next save would not give back, or why the
// file must not be used.
LoadOutcome loadHomes(HomeList& homes);

// Whether the run must end at once, without a save: the file exists but
// could not be read.
bool mustNotUse(const LoadOutcome& loaded);

// Whether saving over the file that gave `loaded` must first keep a copy.
bool mustKeepOldFile(const LoadOutcome& loaded);

// Says on standard error when saving at exit is bound to fail, so that the
// user knows before adding homes; that is proved, as far as it can be, by
// making and removing a new file where the save will make one. Else warns
// when save.dat has other names that the save will not replace.
// `keepOldFile` as for saveHomes.
FileError checkSaveHomes(bool keepOldFile);

// Replaces "save.dat" with the records of every home in `homes`, whole or not
// at all, and says on standard error why not. With `keepOldFile`, the file's
// current bytes are first kept as a new "save.dat.bak", an older one with
// other bytes being moved aside to "save.dat.bak.N", N one more than the
// highest there. On failure "save.dat" is as it was.
FileError saveHomes(HomeList homes, bool keepOldFile);

#endif  // HABITATS_STORAGE_SAVE_FILE_H_
