#ifndef HABITATS_STORAGE_RUN_JOURNAL_H_
#define HABITATS_STORAGE_RUN_JOURNAL_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/habitat.h"
#include "model/home_list.h"
#include "storage/files/file_system.h"
#include "storage/formats/save_format.h"
#include "storage/run/earlier_journal.h"
#include "storage/run/journal_file.h"
#include "storage/run/journal_records.h"
#include "storage/run/save_file.h"
#include "storage/run/storage_report.h"

// The run's journal beside save.dat, which keeps each home added until a
// save holds it: made at its own name on the first home, its header synced
// before the home is written, written a home at a time, synced before the
// program waits, marked before each save, ended once a save holds its
// homes, and recovered by the next run when a run ended without. Each step
// tells what went wrong as events in the report it is given; after a
// failure the journal is off, the homes kept only at exit, until a new
// journal takes its place.
class Journal {
 public:
  explicit Journal(FileSystem& files) : files(files) {}

  // Puts the journal beside `target`, the file that save.dat finally names
  // when the run opens it; `saveFile` is that file's status, as opened, if
  // it exists: its owner's journal may be read too.
  void placeBeside(const std::filesystem::path& target, const std::optional<FileStatus>& saveFile);

  const std::filesystem::path& path() const { return journalPath; }

  // Lets this run make the journal, once it holds the lock: without the
  // lock, a journal there may be another run's.
  void allowMaking();

  enum class Recovery { kNothing, kRecovered, kRefused };

  // Appends to `homes` the homes that an earlier run's journal holds and
  // save.dat, loaded into `homes` as `loaded`, does not, and keeps the
  // journal for the save that holds them: kRecovered. Where a crash may
  // have cut a save in place short, the register in `homes` and `loaded` is
  // the content that the journal keeps for it, save.dat's bytes a damaged
  // file's, to be kept by that save: kRecovered too. kRefused when a
  // journal is there that cannot be read, and the run must end.
  Recovery recover(HomeList& homes, LoadOutcome& loaded, StorageReport& report);

  // Writes `home` to the journal at once, making the journal on the first.
  void add(const Habitat& home, StorageReport& report);

  // Whether homes written wait to be made durable.
  bool unsynced() const;

  // Makes every home written so far durable.
  void sync(StorageReport& report);

  // Marks durably, before save.dat is replaced, what it will hold, so that
  // the next run knows which homes save.dat holds; for a save in place,
  // with the whole new content, made into a journal for it if need be. A
  // failure when a journal is there that cannot take the mark: the save
  // must not go on.
  FileError markSave(const PendingSave& save);

  // Once save.dat holds every home of the journal: the journal is removed,
  // or, where it cannot be, emptied of its records but for a mark of the
  // save, for the run's next homes.
  void end();

  // How many homes the last recover appended.
  size_t homesRecovered() const { return recoveredCount; }

  // Whether the last recover took the register from the content of a save
  // in place that save.dat no longer matches, as a crash that cut it short
  // leaves it.
  bool restoredInPlaceContent() const { return restored.has_value(); }

  // Whether `found`, save.dat's bytes, are no more than that save's own
  // rewrite cut short, which no backup need keep.
  bool isCutShortRestoredSave(std::string_view found) const;

  // Whether it is off because a make, write or sync failed, so that a new
  // journal may take its place.
  bool canBeRemade() const { return state == State::kFailed; }

  // Puts a new journal in place of the one that failed: made under a
  // temporary name with `homes`, every home that save.dat lacks, then
  // renamed over this run's own journal, so that the homes that one held are
  // in a file all along, or to the name where none is; true once done.
  bool remakeWith(const std::vector<const Habitat*>& homes);

  // Whether homes go to it: it holds every home given to it since it was
  // made or ended.
  bool keepsHomes() const;

  // Whether the homes added from now on can be kept in it for the next
  // start, should the save at exit fail; where it is still to be made,
  // proved by making a file beside its name and removing it.
  bool probeKeepingHomes();

  // Whether the journal is still at its name, where the next start looks,
  // to keep the homes given to it.
  bool keepsForTheNextStart();

 private:
  // The journal's life in a run; each method below moves it on. A lock
  // taken makes kUnlocked kUnmade; the first home makes it kSynced, a write
  // kUnsynced, a sync kSynced again; a failure makes it kFailed, until
  // remakeWith puts a new one in its place, kSynced; the end of a journal
  // that a save holds makes it kUnmade.
  //
  // A journal kept whole is never emptied, and no new one takes its place:
  // it may hold what no other file holds (damaged records not copied aside,
  // the register of a save in place cut short), or its name may no longer
  // give the file open.
  enum class State {
    kUnlocked,       // the run does not hold the lock: no journal is made
    kUnmade,         // no file of this run's: one is made at the next home
    kSynced,         // homes go to it, and every byte written is durable
    kUnsynced,       // homes go to it; bytes written wait for a sync
    kWholeSynced,    // kSynced, kept whole
    kWholeUnsynced,  // kUnsynced, kept whole
    kFailed,         // off since a make, write or sync failed, until a new one is made
    kOff,            // off for the rest of the run
  };
  // A journal that is off keeps its file open, if it was open, for the
  // marks of the saves; one off for the rest of the run has a file only if
  // it was kept whole, or its end could neither remove nor empty it.

  bool isOpen() const;
  bool isWhole() const;
  void wrote();
  void synced();
  void keepWhole();
  void closeFile();
  void fail(StorageEvent::JournalStep step, const FileError& failure, StorageReport& report);
  void turnOff(StorageEvent::JournalStep step, const FileError& failure, StorageReport& report);

  Recovery finishRecovery(EarlierJournal& earlier, HomeList& homes, LoadOutcome& loaded,
                          StorageReport& report);
  bool make(StorageReport& report);
  FileError syncMark();
  FileError renameOverItsName(const std::filesystem::path& made);

  FileSystem& files;
  std::filesystem::path journalPath;
  std::optional<OwnerId> saveOwner;  // of save.dat, as the run opened it
  State state = State::kUnlocked;
  JournalFile file;  // open while this run has a journal
  size_t recoveredCount = 0;
  ContentId saveFileContent;            // what save.dat holds: what a new journal extends
  ContentId pendingContent;             // what the save under way makes it hold
  std::optional<std::string> restored;  // the content of a save in place cut short
  std::vector<ContentId> restoredOver;  // what that save may have been rewriting
};

#endif  // HABITATS_STORAGE_RUN_JOURNAL_H_
