#ifndef HABITATS_STORAGE_JOURNAL_H_
#define HABITATS_STORAGE_JOURNAL_H_

#include <filesystem>

#include "model/home_list.h"

// Each home that a run adds is appended to a journal beside the file that
// save.dat finally names ("save.dat.journal"), made when the run's first new
// home is first made durable and removed once the save at exit has replaced
// save.dat; so a run
// that a crash, a kill or a power cut ends loses no home whose dialog had
// ended, and the next run recovers them. Says on standard error what goes
// wrong; a journal that fails never stops the run.

// The journal's name: "NAME.journal" beside the file NAME that save.dat
// finally names.
std::filesystem::path journalName();

enum class Recovery {
  kNothing,    // no journal, or one whose homes save.dat already holds
  kRecovered,  // homes were appended; save.dat must be saved, then removeJournal
  kRefused,    // a file at the journal's name that is not a journal: end the run
};

// Under the lock, once save.dat has loaded into `homes`: appends the homes of
// a journal that a run which did not end left behind, and says so.
Recovery recoverJournal(HomeList& homes);

// Journals the homes that this run adds from now on to `homes`, which holds
// `homesHeld` homes so far; `locked` whether this run holds the lock, without
// which no journal is made.
void startJournal(bool locked, size_t homesHeld);

// Appends `home`, just added to the register, to the journal, making the
// journal first if this is the run's first new home.
void journalHome(const Habitat& home);

// Whether homes were journaled since the last sync.
bool journalIsUnsynced();

// Makes every home journaled so far durable; call before waiting for input.
// Many homes journaled between two waits cost one sync.
void syncJournal();

// Whether the journal holds every home added in this run.
bool journalKeepsHomes();

// Removes the journal, once save.dat holds every home that it held; only
// for the holder of the lock.
void removeJournal();

#endif  // HABITATS_STORAGE_JOURNAL_H_
