#ifndef HABITATS_STORAGE_JOURNAL_H_
#define HABITATS_STORAGE_JOURNAL_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/habitat.h"
#include "model/home_list.h"
#include "storage/file_system.h"
#include "storage/journal_records.h"
#include "storage/save_file.h"
#include "storage/storage_report.h"

// The run's journal beside save.dat, which keeps each home added until a
// save holds it: made on the first home, written a home at a time, synced
// before the program waits, marked before each save, ended once a save
// holds its homes, and recovered by the next run when a run ended without.
// Each step says what went wrong in the report it is given; after a failure
// the journal is off, the homes kept only at exit, until a new journal takes
// its place.
class Journal {
 public:
  explicit Journal(FileSystem& files) : files(files) {}

  // Puts the journal beside `target`, the file that save.dat finally names
  // when the run opens it; `saveFile` is that file's status, as opened, if
  // it exists: its owner's journal may be read too.
  void placeBeside(const std::filesystem::path& target, const std::optional<FileStatus>& saveFile);

  const std::filesystem::path& path() const { return journalPath; }

  // Puts a journal that has no file yet at `path` itself, or names the one
  // whose file has just been renamed to `path`.
  void placeAt(const std::filesystem::path& path) { journalPath = path; }

  // Lets this run make the journal, once it holds the lock: without the
  // lock, a journal there may be another run's.
  void allowMaking();

  enum class Recovery { kNothing, kRecovered, kRefused };

  // Appends to `homes` the homes that an earlier run's journal holds and
  // save.dat does not, and keeps the journal for the save that holds them:
  // kRecovered. kRefused when a journal is there that cannot be read, and
  // the run must end.
  Recovery recover(HomeList& homes, StorageReport& report);

  // Writes `home` to the journal at once, making the journal on the first.
  void add(const Habitat& home, StorageReport& report);

  // Whether homes written wait to be made durable.
  bool unsynced() const;

  // Makes every home written so far durable.
  void sync(StorageReport& report);

  // Marks, before save.dat is replaced, which file it will be, so that the
  // next run knows which homes save.dat holds.
  void markSave(const SavedFile& saved);

  // Once save.dat holds every home of the journal: the journal is removed,
  // or, where it cannot be, emptied of its records for the run's next homes.
  void end();

  // Whether it holds homes that no save has made durable.
  bool holdsUnsavedHomes() const;

  // Whether homes go to it: it holds every home given to it since it was
  // made or ended.
  bool keepsHomes() const { return state == State::kOpen; }

  // Whether it is off because a make, write or sync failed, so that a new
  // journal may take its place.
  bool mayMakeAgain() const { return state == State::kOff && broken && !mustKeepFile; }

  // Whether the file at its name is the one that this run writes to.
  bool ownsItsName() { return isAtItsName(); }

  // Whether the homes added from now on can be kept in it for the next
  // start, should the save at exit fail.
  bool canKeepHomes();

  // "; HOMES kept in NAME.journal for the next start", where the journal is
  // still there to keep them; else nothing.
  std::string keptNote(const char* homes);

 private:
  enum class State {
    kForbidden,  // the run does not hold the lock
    kNone,       // no journal of this run's yet
    kOpen,       // homes go to it
    kOff,        // no more homes go to it; still open, if it was, for a mark
  };

  bool trust(const FileStatus& found, StorageReport& report);
  FileError readEarlier(const FileStatus& found, FileStatus& read, std::string& text);
  FileError reopen(const FileStatus& read, uint64_t headerSize);
  void finishRecovery(JournalRecords& records, const std::string& bytes, HomeList& homes,
                      StorageReport& report);
  bool keepDamagedCopy(const std::string& bytes, std::string& keptAs);
  bool make(StorageReport& report);
  FileError write(std::string_view bytes);
  FileError syncFile();
  bool isAtItsName();
  void close();
  void turnOff(const char* what, const std::string& reason, StorageReport& report);

  FileSystem& files;
  std::filesystem::path journalPath;
  std::optional<OwnerId> saveOwner;  // of save.dat, as the run opened it
  State state = State::kForbidden;
  File file;                // open to append, while this run has a journal
  uint64_t headerSize = 0;  // where its records begin
  bool unsyncedRecords = false;
  bool holdsHomes = false;    // homes that no save has made durable yet
  bool mustKeepFile = false;  // its bytes, damaged records and all, are kept nowhere else
  bool broken = false;        // off since a make, write or sync failed
};

#endif  // HABITATS_STORAGE_JOURNAL_H_
