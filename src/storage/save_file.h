#ifndef HABITATS_STORAGE_SAVE_FILE_H_
#define HABITATS_STORAGE_SAVE_FILE_H_

#include "model/home_list.h"
#include "storage/file_error.h"

// The register is kept between runs in "save.dat" in the working directory:
// a line with the number of homes, then a six-line record for each. Each
// function here says on standard error what went wrong, then returns it.

// Makes this process the only run of the program on the file that
// "save.dat" names, for as long as it lives. kInUse, said on standard error,
// when another run holds it; kFailed, said nowhere, where the file system
// cannot lock, and the program then works without a lock.
FileError lockSaveFile();

// Removes the temporary files that a run killed during its save left beside
// "save.dat" or "save.dat.bak". Only for the holder of the lock.
FileError removeLeftoversOfKilledSaves();

// Appends the homes stored in "save.dat" to `homes`. kMissing, with nothing
// said, for a missing file. kUnreadable or kNotRegularFile for a file that
// must not be used; nothing is loaded. kDamaged, kPartlyWritten or
// kRewritten when the file holds more than its homes will give back when
// saved: the loadable homes are loaded, and saving over such a file must
// keep a copy of it.
FileError loadHomes(HomeList& homes);

// Whether saving over the file that gave `loaded` must first keep a copy.
bool mustKeepOldFile(const FileError& loaded);

// Warns when saving at exit is bound to fail, so that the user knows before
// adding homes. `keepOldFile` as for saveHomes.
FileError checkSaveHomes(bool keepOldFile);

// Replaces "save.dat" with the records of every home in `homes`, whole or not
// at all. With `keepOldFile`, the file's current bytes are first kept as
// "save.dat.bak". On failure "save.dat" is as it was.
FileError saveHomes(HomeList homes, bool keepOldFile);

#endif  // HABITATS_STORAGE_SAVE_FILE_H_
