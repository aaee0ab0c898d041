#ifndef HABITATS_STORAGE_SAVE_FILE_H_
#define HABITATS_STORAGE_SAVE_FILE_H_

#include "model/home_list.h"

// The register is kept between runs in "save.dat" in the working directory:
// a line with the number of homes, then a six-line record for each.

// Appends the homes stored in "save.dat" to `homes`; a missing file adds none.
// Returns false, after a warning on standard error, when the file holds more
// than the homes it gave: a damaged record, a wrong count or lines past the
// last record. Saving over such a file must keep a copy of it.
bool loadHomes(HomeList& homes);

// Replaces "save.dat" with the records of every home in `homes`, whole or not
// at all. With `keepOldFile`, the file's current bytes are first kept as
// "save.dat.bak". Returns false, after saying why on standard error, when the
// save failed; "save.dat" is then as it was.
bool saveHomes(HomeList homes, bool keepOldFile);

#endif  // HABITATS_STORAGE_SAVE_FILE_H_
