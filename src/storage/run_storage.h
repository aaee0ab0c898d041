#ifndef HABITATS_STORAGE_RUN_STORAGE_H_
#define HABITATS_STORAGE_RUN_STORAGE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/home_list.h"
#include "storage/journal.h"
#include "storage/run_lock.h"

struct SavedFile;

// The storage of one run, from start-up to exit: the lock on save.dat, the
// load and the save, the backup that a damaged file needs, and the journal
// that keeps each home added until a save holds it. Each step decides what
// to do and reports it; it says nothing itself.

// What a step found: the lines to say on standard error, in order, without
// their line ends, and whether the run must end, with which exit status.
struct StorageReport {
  std::vector<std::string> messages;
  std::optional<int> endStatus;
};

class RunStorage {
 public:
  // Makes this run the only one on save.dat, until close or the end of the
  // process; ends the run when another run holds the lock.
  StorageReport lock();

  // Loads save.dat into `homes`, with the homes that a journal of an earlier
  // run holds and save.dat does not, saved at once; then warns when the save
  // at exit is bound to fail. When the run must end, `homes` holds what was
  // loaded.
  StorageReport open(HomeList& homes);

  // Writes `home`, which the run has just added to its homes, to the
  // journal at once.
  StorageReport homeAdded(const Habitat& home);

  // Whether journaled homes wait to be made durable.
  bool unsynced() const;

  // Makes every home journaled so far durable; call before the program
  // waits for input. Many homes journaled between two waits cost one sync.
  StorageReport sync();

  // Saves `homes` to save.dat, removes the journal once they are saved, and
  // gives the lock up; the end status is 1 when the save failed.
  StorageReport close(const HomeList& homes);

 private:
  enum class Recovery { kNothing, kRecovered, kRefused };

  Recovery recoverJournal(HomeList& homes, StorageReport& report);
  bool trustJournal(const struct stat& found, StorageReport& report);
  void finishRecovery(HomeList& recovered, bool changed, size_t leftOut, HomeList& homes,
                      StorageReport& report);
  bool keepDamagedJournal(std::string& keptAs);
  void saveRecovered(const HomeList& homes, StorageReport& report);
  FileError save(const HomeList& homes);
  void markSave(const SavedFile& saved);
  void endJournal();
  void checkSave(StorageReport& report);
  bool journalCanKeepHomes() const;
  bool makeJournal(StorageReport& report);
  void turnJournalOff(const char* what, const std::string& reason, StorageReport& report);
  std::string savedInJournal(const char* homes) const;
  std::optional<int> endRun(int status);

  RunLock runLock;
  bool locked = false;
  bool keepOldFile = false;
  std::filesystem::path journalPath;
  size_t homesHeld = 0;  // the homes that save.dat held when the journal started
  JournalFile journal;
  bool journalHoldsHomes = false;  // homes that no save has made durable yet
  bool keepJournal = false;        // its bytes could not be kept elsewhere
};

#endif  // HABITATS_STORAGE_RUN_STORAGE_H_
