#ifndef HABITATS_STORAGE_RUN_RUN_STORAGE_H_
#define HABITATS_STORAGE_RUN_RUN_STORAGE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/home_list.h"
#include "storage/files/file_error.h"
#include "storage/files/file_system.h"
#include "storage/run/journal.h"
#include "storage/run/run_lock.h"
#include "storage/run/save_file.h"
#include "storage/run/storage_report.h"

// The storage of one run, from start-up to exit: the lock on save.dat, the
// load and the save, the backup that a damaged file needs, and the journal
// that keeps each home added until a save holds it. Each step decides what
// to do and reports it; it says nothing itself.
class RunStorage {
 public:
  // On the platform's file system.
  RunStorage();
  explicit RunStorage(FileSystem& files);

  // Makes this run the only one on save.dat, until close or the end of the
  // process; ends the run when another process holds the lock, or it cannot
  // be taken.
  StorageReport lock();

  // Loads save.dat into `homes`, its links followed once and its file held
  // for the run, with the homes that a journal of an earlier run holds and
  // save.dat does not, saved at once; then warns when the save at exit is
  // bound to fail. Ends the run, before anything is read, when save.dat is
  // another user's file planted in a sticky folder that all may write. When
  // the run must end, `homes` holds what was loaded.
  StorageReport open(HomeList& homes);

  // Writes `home`, which the run has just added to its homes, to the
  // journal at once. `home` must live until close or leave.
  StorageReport homeAdded(const Habitat& home);

  // Whether journaled homes wait to be made durable, or a journal that
  // failed is to be made anew for homes that no file holds.
  bool unsynced() const;

  // Makes every home journaled so far durable, or makes anew the journal
  // that failed with every home that save.dat lacks; call before the
  // program waits for input. Many homes added between two waits cost one
  // sync.
  StorageReport sync();

  // Saves `homes` to save.dat and removes the journal once they are saved;
  // on failure, tries once more to keep the homes added in this run in the
  // journal, and tells where they are. The end status is 1 when the save
  // failed; the lock is kept, so that the save may be tried again. Only the
  // file read at start-up is replaced: where another has taken its name,
  // the save fails, and is tried again only over that file, kept first as
  // save.dat.bak.
  StorageReport saveAtExit(const HomeList& homes);

  // Whether the last save failed because another file took save.dat's
  // name, which saving again keeps as save.dat.bak first.
  bool otherFileAtSaveName() const { return otherFileAtName; }

  // How many homes added in this run are in memory alone, in no file,
  // should the run end now.
  size_t homesOnlyInMemory() const { return unsaved.size() - journaled; }

  // Gives the lock up, once a last attempt has kept in the journal the
  // homes that no file holds, where it can; the end status is 1 when the
  // last save failed.
  StorageReport leave();

  // saveAtExit, then leave.
  StorageReport close(const HomeList& homes);

 private:
  bool holdForTheRun(LoadOutcome& loaded, StorageReport& report);
  bool load(HomeList& homes, LoadOutcome& loaded, StorageReport& report) const;
  Journal::Recovery recoverEarlierRun(HomeList& homes, LoadOutcome& loaded, StorageReport& report);
  void saveRecovered(const HomeList& homes, HomeList::const_iterator recovered,
                     StorageReport& report);
  bool mayRestoreOverSaveFile(LoadOutcome& loaded, StorageReport& report);
  bool remakeFailedJournal();
  void noteJournaled(StorageReport& report);
  StorageEvent whereTheHomesAre(const FileError& failure);
  FileError save(const HomeList& homes);
  void adoptFileAtName();
  void warnIfNotDurable(StorageReport& report);
  void probeSaveAtExit(StorageReport& report);
  std::optional<int> endRun(int status);

  FileSystem& files;
  RunLock runLock;
  HeldSaveFile saveFile;     // save.dat as the run opened it
  bool keepOldFile = false;  // save.dat's bytes are to be kept as save.dat.bak first
  Journal journal;
  // The homes that save.dat lacks: those recovered, while no save holds
  // them, then those added in this run; the first `journaled` of them are
  // in the journal.
  std::vector<const Habitat*> unsaved;
  size_t recoveredUnsaved = 0;
  size_t journaled = 0;
  bool journalFailureTold = false;  // a failure of the journal has been said
  bool lastSaveFailed = false;
  bool otherFileAtName = false;  // the last save found another file at save.dat's name
};

#endif  // HABITATS_STORAGE_RUN_RUN_STORAGE_H_
