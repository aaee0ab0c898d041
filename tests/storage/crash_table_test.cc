// The storage of a run under a power cut at each of its calls, and under a
// failure of each of its calls: whatever the disk holds after, the next
// start holds every home that the run had made durable exactly once, and
// no home that was never added.
//
// A home is durable once its homeAdded and the next sync returned without a
// word, as the program syncs before every wait for input, or once a save
// that holds it returned without a failure.
//
// A row is a register to start from and the steps of a run over it. One
// test cuts the power at every call of the run, and tries every state of the
// disk that the cut there may leave; the other fails every call in turn,
// with ENOSPC and with EIO, lets the run go on, and tries every state that a
// power cut after it may leave. The next start is checked, and the start
// after it, once the next has saved: a failure that the run said nothing of
// shows there as a home lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/home_list.h"
#include "model/kennel.h"
#include "storage/crash_file_system.h"
#include "storage/formats/record_pieces.h"
#include "storage/formats/save_format.h"
#include "storage/formats/text_lines.h"
#include "storage/memory_disk.h"
#include "storage/register_text.h"
#include "storage/run/run_storage.h"

namespace {

// The folder and save.dat that a row starts from.
enum class Start {
  kEmptyFolder,
  kSavedHomes,
  kDamagedSaveFile,  // a line past its homes, so that the save keeps it as save.dat.bak
  kJournalLeft,      // by a run killed after two homes, which it had synced
  kTornJournal,      // by a run killed after two homes, the second cut short by a crash
  kFolderOwnersSaveInStickyFolder,       // another user's, which the run may use but not replace
  kFolderOwnersNineHomesInStickyFolder,  // the same, so that the save's count line gains a digit
  kTeamFolder,  // another user's folder and save.dat, which the run's user's group may write
  kReadOnlyFolder,
  // A journal left by a run killed after a home, then the folder made
  // read-only: each save is in place, and no backup can be made.
  kJournalInReadOnlyFolder,
  kWriteOnlyFolder,  // which cannot be opened to be locked or synced
};

struct Row {
  const char* name;
  // "add", "sync" or "close" (a save at exit, then the leave), after the
  // run's lock and open; "save" and "leave" apart, for a save tried again;
  // "place", another program's register put at save.dat's name.
  const char* steps;
  Start start;
  bool diskFullAtMark = false;  // the disk has room for a few bytes of the save's mark only
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"FirstRun", "add sync add add sync close", Start::kEmptyFolder},
    {"AddingToSaveDat", "add sync add sync close", Start::kSavedHomes},
    {"ClosingWithUnsyncedHome", "add sync add close", Start::kSavedHomes},
    {"SavingOverDamagedFile", "add sync close", Start::kDamagedSaveFile},
    {"Recovery", "add sync close", Start::kJournalLeft},
    {"RecoveryOfTornJournal", "add sync close", Start::kTornJournal},
    {"InPlaceInStickyFolder", "add sync close", Start::kFolderOwnersSaveInStickyFolder},
    {"InPlaceCountGainsADigit", "add sync close", Start::kFolderOwnersNineHomesInStickyFolder},
    {"InPlaceWithoutNewHomes", "close", Start::kFolderOwnersSaveInStickyFolder},
    {"InPlaceByTeammate", "add sync close", Start::kTeamFolder},
    {"InPlaceInReadOnlyFolder", "add sync close", Start::kReadOnlyFolder},
    {"TornInPlaceInReadOnlyFolder", "add sync close", Start::kJournalInReadOnlyFolder},
    {"FolderThatCannotBeSynced", "add sync close", Start::kWriteOnlyFolder},
    {"DiskFullAtMark", "add sync close", Start::kSavedHomes, true},
    {"SaveDatReplacedDuringTheRun", "add sync place add sync close", Start::kSavedHomes},
    {"SaveDatMadeDuringTheRun", "add sync place add sync close", Start::kEmptyFolder},
    {"SavedAgainOverTheFilePlaced", "add sync place add sync save save leave", Start::kSavedHomes},
};

Habitat* newHome(const std::string& name, int number) {
  return new Kennel(name, "Kept in a crash table", number, number % 2 == 0, true);
}

// The save-file record of `home`, which tells it from every other home of a
// row.
std::string recordOf(const Habitat* home) {
  std::string text = saveFileText(HomeList{const_cast<Habitat*>(home)});
  return text.substr(text.find('\n') + 1);
}

std::string nameIn(const std::string& record) {
  std::istringstream lines(record);
  std::string line;
  for (int skipped = 0; skipped < 4; ++skipped) {
    std::getline(lines, line);
  }
  return line;
}

// The register that another program puts at save.dat's name during a run,
// and the records of its homes.
struct PlacedRegister {
  std::string text;
  std::vector<std::string> records;
};

PlacedRegister placedRegister() {
  HomeList homes;
  PlacedRegister placed;
  for (int number = 1; number <= 3; ++number) {
    homes.push_back(newHome("Placed " + std::to_string(number), number));
    placed.records.push_back(recordOf(homes.back()));
  }
  placed.text = saveFileText(homes);
  releaseHomes(homes);
  return placed;
}

// A register and the homes that it holds durably.
struct Register {
  MemoryDisk disk;
  std::vector<std::string> durable;
};

void placeFile(MemoryDisk& disk, const std::string& name, int owner, unsigned mode,
               const std::string& bytes) {
  InodeNumber number = disk.makeInode(owner, owner, mode);
  disk.write(number, 0, bytes);
  disk.link(name, number);
  disk.settle();
}

// save.dat with `count` homes, "Old 1" on.
std::vector<std::string> placeSaveFile(MemoryDisk& disk, int count, int owner, unsigned mode) {
  HomeList homes;
  std::vector<std::string> records;
  for (int number = 1; number <= count; ++number) {
    homes.push_back(newHome("Old " + std::to_string(number), number));
    records.push_back(recordOf(homes.back()));
  }
  placeFile(disk, "save.dat", owner, mode, saveFileText(homes));
  releaseHomes(homes);
  return records;
}

// The disk that a run leaves when it is killed after adding `synced` homes
// and syncing them, then one more that it did not sync, the system writing
// its cache back after.
std::vector<std::string> killRunAfterHomes(MemoryDisk& disk, int synced, bool oneMore) {
  CrashFileSystem fileSystem(disk);
  RunStorage storage(fileSystem);
  HomeList homes;
  std::vector<std::string> records;
  EXPECT_FALSE(storage.lock().endStatus);
  EXPECT_FALSE(storage.open(homes).endStatus);
  for (int number = 1; number <= synced + (oneMore ? 1 : 0); ++number) {
    homes.push_back(newHome("Journaled " + std::to_string(number), number));
    StorageReport added = storage.homeAdded(*homes.back());
    if (number <= synced) {
      added = storage.sync();
      records.push_back(recordOf(homes.back()));
    }
    EXPECT_TRUE(added.events.empty());
  }
  releaseHomes(homes);
  disk = fileSystem.disk();
  disk.settle();
  return records;
}

// The journal's last record cut short by five bytes, as a crash may leave it.
void tearJournal(MemoryDisk& disk) {
  InodeNumber journal = *disk.find("save.dat.journal");
  disk.truncate(journal, disk.inode(journal).bytes.size() - 5);
  disk.settle();
}

Register startFrom(Start start) {
  const unsigned kPrivateFolder = 0755;
  switch (start) {
    case Start::kEmptyFolder:
      return {MemoryDisk(kRunUser, kPrivateFolder), {}};
    case Start::kSavedHomes: {
      Register saved{MemoryDisk(kRunUser, kPrivateFolder), {}};
      saved.durable = placeSaveFile(saved.disk, 2, kRunUser, 0644);
      return saved;
    }
    case Start::kDamagedSaveFile: {
      Register damaged = startFrom(Start::kSavedHomes);
      InodeNumber saveFile = *damaged.disk.find("save.dat");
      damaged.disk.write(saveFile, damaged.disk.inode(saveFile).bytes.size(), "a stray line\n");
      damaged.disk.settle();
      return damaged;
    }
    case Start::kJournalLeft:
    case Start::kTornJournal: {
      Register left = startFrom(Start::kSavedHomes);
      bool torn = start == Start::kTornJournal;
      for (const std::string& record : killRunAfterHomes(left.disk, torn ? 1 : 2, torn)) {
        left.durable.push_back(record);
      }
      if (torn) {
        tearJournal(left.disk);
      }
      return left;
    }
    case Start::kFolderOwnersSaveInStickyFolder:
    case Start::kFolderOwnersNineHomesInStickyFolder: {
      Register shared{MemoryDisk(kOtherUser, 01777), {}};
      int homes = start == Start::kFolderOwnersSaveInStickyFolder ? 1 : 9;
      shared.durable = placeSaveFile(shared.disk, homes, kOtherUser, 0666);
      return shared;
    }
    case Start::kTeamFolder: {
      Register team{MemoryDisk(kOtherUser, 0770), {}};
      team.durable = placeSaveFile(team.disk, 1, kOtherUser, 0660);
      team.disk.folder().group = kRunUser;
      team.disk.inode(*team.disk.find("save.dat")).group = kRunUser;
      return team;
    }
    case Start::kReadOnlyFolder: {
      Register readOnly{MemoryDisk(kRunUser, kPrivateFolder), {}};
      readOnly.durable = placeSaveFile(readOnly.disk, 1, kRunUser, 0644);
      readOnly.disk.folder().mode = 0555;
      return readOnly;
    }
    case Start::kJournalInReadOnlyFolder: {
      Register left = startFrom(Start::kSavedHomes);
      for (const std::string& record : killRunAfterHomes(left.disk, 1, false)) {
        left.durable.push_back(record);
      }
      left.disk.folder().mode = 0555;
      return left;
    }
    case Start::kWriteOnlyFolder: {
      Register writeOnly = startFrom(Start::kSavedHomes);
      writeOnly.disk.folder().mode = 0333;
      return writeOnly;
    }
  }
  return {MemoryDisk(kRunUser, kPrivateFolder), {}};
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream words(text);
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

bool tells(const StorageReport& report, StorageEvent::Kind kind) {
  return std::any_of(report.events.begin(), report.events.end(),
                     [kind](const StorageEvent& event) { return event.kind == kind; });
}

// One run of a row's steps over a file system, and what it made durable
// before each of its calls.
class StepsRun {
 public:
  StepsRun(CrashFileSystem& fileSystem, const std::vector<std::string>& steps) {
    RunStorage storage(fileSystem);
    bool ended = record(storage.lock(), fileSystem) || record(storage.open(homes), fileSystem);
    int added = 0;
    for (const std::string& step : steps) {
      if (ended) {
        break;
      }
      if (step == "add") {
        ++added;
        homes.push_back(newHome("Home " + std::to_string(added), added));
        record(storage.homeAdded(*homes.back()), fileSystem);
        events.back().added = recordOf(homes.back());
      } else if (step == "sync") {
        record(storage.sync(), fileSystem);
        events.back().synced = true;
      } else if (step == "place") {
        place(fileSystem);
      } else if (step == "save") {
        record(storage.saveAtExit(homes), fileSystem);
        events.back().saved = events.back().endStatus == 0;
      } else if (step == "leave") {
        ended = record(storage.leave(), fileSystem);
      } else {
        ended = record(storage.close(homes), fileSystem);
        events.back().saved = events.back().endStatus == 0;
      }
    }
    for (const Habitat* home : homes) {
      every.push_back(recordOf(home));
    }
    releaseHomes(homes);
    every.insert(every.end(), placedHomes.begin(), placedHomes.end());
  }

  // The records of every home that the run added or loaded, and of those
  // that another program placed.
  const std::vector<std::string>& homesHeld() const { return every; }

  // The records of the homes that another program placed, if it did.
  const std::vector<std::string>& homesPlaced() const { return placedHomes; }

  // The records of the homes that were durable before the run's call
  // `call`: those of the register that save.dat held, `atStart` or one
  // placed since, until a save replaced it; and those that the run made
  // durable.
  std::vector<std::string> durableBefore(size_t call,
                                         const std::vector<std::string>& atStart) const {
    std::vector<std::string> inRegister = atStart;
    std::vector<std::string> durable;
    std::vector<std::string> unsynced;
    bool journaling = true;
    for (const Event& event : events) {
      if (event.callsMade > call) {
        break;
      }
      if (!event.placed.empty()) {
        inRegister = event.placed;
      }
      journaling = journaling && !event.journalOff;
      if (!event.added.empty()) {
        unsynced.push_back(event.added);
      }
      if (event.synced && journaling) {
        durable.insert(durable.end(), unsynced.begin(), unsynced.end());
        unsynced.clear();
      }
      if (event.saved) {
        durable = every;
        inRegister.clear();
      }
    }
    if (promisesNothing) {
      durable.clear();
    }
    for (const std::string& record : inRegister) {
      if (std::find(durable.begin(), durable.end(), record) == durable.end()) {
        durable.push_back(record);
      }
    }
    return durable;
  }

  struct Event {
    size_t callsMade = 0;
    bool journalOff = false;
    std::optional<int> endStatus;
    std::string added;
    bool synced = false;
    bool saved = false;
    std::vector<std::string> placed;  // the register that another program put at save.dat
  };

  // Whether the run said that a crash during its save can damage save.dat.
  bool warnedOfDamage() const { return saveMayDamage; }

 private:
  // Puts another program's register at save.dat, unless the power is cut.
  void place(CrashFileSystem& fileSystem) {
    PlacedRegister placed = placedRegister();
    if (fileSystem.placeByAnotherProcess("save.dat", placed.text)) {
      Event event;
      event.callsMade = fileSystem.calls().size();
      event.placed = placed.records;
      events.push_back(event);
      placedHomes = placed.records;
    }
  }

  // Whether the run ends there.
  bool record(const StorageReport& report, const CrashFileSystem& fileSystem) {
    // A folder that cannot be synced keeps no name made there durable, so
    // a run promises no home against a power cut past those that save.dat
    // held; a save in place that no journal keeps the content of can
    // damage save.dat.
    promisesNothing = promisesNothing || tells(report, StorageEvent::kFolderNotDurable);
    saveMayDamage = saveMayDamage || tells(report, StorageEvent::kInPlaceUnprotected);
    Event event;
    event.callsMade = fileSystem.calls().size();
    // After it the homes of a run are kept only by its save.
    event.journalOff = tells(report, StorageEvent::kJournalOff);
    event.endStatus = report.endStatus;
    events.push_back(event);
    return report.endStatus.has_value();
  }

  HomeList homes;
  std::vector<Event> events;
  std::vector<std::string> every;
  std::vector<std::string> placedHomes;
  bool promisesNothing = false;
  bool saveMayDamage = false;
};

// Starts as the next run does, lock and load; the records of the homes that
// it holds, and why it could not start, if it could not.
std::vector<std::string> startOver(RunStorage& storage, HomeList& homes, std::string& fault) {
  StorageReport report = storage.lock();
  if (!report.endStatus) {
    report = storage.open(homes);
  }
  if (report.endStatus) {
    fault = "the next start ended, telling of:";
    for (const StorageEvent& event : report.events) {
      fault += joined({" event ", std::to_string(event.kind), " (", event.error.reason, ")"});
    }
  }
  std::vector<std::string> records;
  for (const Habitat* home : homes) {
    records.push_back(recordOf(home));
  }
  return records;
}

// The records of the homes that save.dat.bak holds on `disk`, if any.
std::vector<std::string> backedUp(const MemoryDisk& disk) {
  std::vector<std::string> records;
  std::optional<InodeNumber> backup = disk.find("save.dat.bak");
  if (!backup) {
    return records;
  }
  HomeList homes;
  static_cast<void>(parseSaveFile(recordPiecesOf(disk.inode(*backup).bytes), homes));
  for (const Habitat* home : homes) {
    records.push_back(recordOf(home));
  }
  releaseHomes(homes);
  return records;
}

// What is wrong with the homes that the next start holds: one that was never
// added, one held twice, one durable that is not held; but a home of a
// register that another program placed may be in save.dat.bak instead,
// where a save kept it before replacing it.
std::string faultIn(const std::vector<std::string>& held, const std::vector<std::string>& known,
                    const std::vector<std::string>& durable, const MemoryDisk& disk,
                    const std::vector<std::string>& placed) {
  std::vector<std::string> backup = backedUp(disk);
  auto kept = [&backup, &placed](const std::string& record) {
    auto in = [&record](const std::vector<std::string>& records) {
      return std::find(records.begin(), records.end(), record) != records.end();
    };
    return in(placed) && in(backup);
  };
  std::map<std::string, int> count;
  for (const std::string& record : held) {
    ++count[record];
  }
  for (const auto& [record, times] : count) {
    if (std::find(known.begin(), known.end(), record) == known.end()) {
      return "a home that was never added: " + record;
    }
    if (times > 1) {
      return nameIn(record) + " is held " + std::to_string(times) + " times";
    }
  }
  for (const std::string& record : durable) {
    if (count[record] == 0 && !kept(record)) {
      return nameIn(record) + " is lost";
    }
  }
  return "";
}

// Whether two starts after each other over `disk`, the first saving what it
// holds, hold every durable home once; the fault found, if any.
std::string checkNextStarts(const MemoryDisk& disk, const std::vector<std::string>& known,
                            const std::vector<std::string>& durable,
                            const std::vector<std::string>& placed) {
  std::string fault;
  CrashFileSystem next(disk);
  HomeList homes;
  std::vector<std::string> held;
  {
    RunStorage storage(next);
    held = startOver(storage, homes, fault);
    if (fault.empty()) {
      fault = faultIn(held, known, durable, disk, placed);
    }
    if (fault.empty() && storage.close(homes).endStatus != 0) {
      fault = "the next start could not save";
    }
  }
  releaseHomes(homes);
  homes.clear();
  if (!fault.empty()) {
    return fault;
  }
  CrashFileSystem after(next.disk());
  RunStorage storage(after);
  std::vector<std::string> heldAfter = startOver(storage, homes, fault);
  releaseHomes(homes);
  if (fault.empty() && heldAfter != held) {
    fault = "the start after it holds other homes";
  }
  return fault.empty() ? "" : "at the start after the next: " + fault;
}

class CrashTableTest : public testing::TestWithParam<Row> {
 protected:
  CrashTableTest() : start(startFrom(GetParam().start)), steps(wordsOf(GetParam().steps)) {
    if (GetParam().diskFullAtMark) {
      spaceLimit = spaceAtMark();
    }
  }

  // A file system over the row's register, with the disk as full as the row
  // says.
  std::unique_ptr<CrashFileSystem> fileSystem() const {
    auto made = std::make_unique<CrashFileSystem>(start.disk);
    if (spaceLimit) {
      made->limitSpace(*spaceLimit);
    }
    return made;
  }

  // How many calls the row's run makes; and, where the run says that a
  // crash during its save in place can damage save.dat, the calls from the
  // save's open of save.dat to its sync, at which a crash is let do so.
  size_t callsOfRun() {
    std::unique_ptr<CrashFileSystem> dry = fileSystem();
    StepsRun run(*dry, steps);
    const std::vector<std::string>& calls = dry->calls();
    if (run.warnedOfDamage()) {
      auto open = std::find(calls.begin(), calls.end(), "open save.dat to write");
      auto synced = std::find(open, calls.end(), "fsync save.dat");
      damageFrom = static_cast<size_t>(open - calls.begin());
      damageTo = static_cast<size_t>(synced - calls.begin());
    }
    return calls.size();
  }

  // Whether a crash at or after call `call` may damage save.dat, as the run
  // said it could.
  bool mayDamage(size_t call) const { return call >= damageFrom && call <= damageTo; }

  // The bytes that the disk holds when the save writes its mark, and a few.
  size_t spaceAtMark() const {
    CrashFileSystem dry(start.disk);
    StepsRun run(dry, steps);
    const std::vector<std::string>& calls = dry.calls();
    size_t mark = 0;
    for (size_t call = 0; call < calls.size(); ++call) {
      if (calls[call].starts_with("write save.dat.journal")) {
        mark = call;
      }
      if (calls[call].starts_with("rename") &&
          calls[call].find(" to save.dat") != std::string::npos) {
        break;
      }
    }
    EXPECT_NE(mark, 0U) << "the journal is not written before save.dat is replaced";
    return dry.bytesUsedBeforeCalls().at(mark) + 10;
  }

  // The homes that a row may end with: those of its register and its run.
  std::vector<std::string> knownHomes(const StepsRun& run) const {
    std::vector<std::string> known = start.durable;
    known.insert(known.end(), run.homesHeld().begin(), run.homesHeld().end());
    return known;
  }

  std::vector<std::string> durableBefore(const StepsRun& run, size_t call) const {
    return run.durableBefore(call, start.durable);
  }

  // Fails with the faults found, the first few in full.
  void report() {
    for (size_t shown = 0; shown < std::min<size_t>(faults.size(), 8); ++shown) {
      ADD_FAILURE() << faults[shown];
    }
    if (faults.size() > 8) {
      ADD_FAILURE() << faults.size() - 8 << " more";
    }
  }

  Register start;
  std::vector<std::string> steps;
  std::optional<size_t> spaceLimit;
  std::vector<std::string> faults;
  size_t damageFrom = 1;
  size_t damageTo = 0;
};

TEST_P(CrashTableTest, EveryPowerCutKeepsEachDurableHomeOnce) {
  size_t calls = callsOfRun();
  for (size_t cut = 0; cut <= calls; ++cut) {
    if (mayDamage(cut)) {
      continue;
    }
    std::unique_ptr<CrashFileSystem> cutOff = fileSystem();
    cutOff->cutPowerAt(cut);
    StepsRun run(*cutOff, steps);
    std::string call = cut < calls ? cutOff->calls().at(cut) : "after the run";
    std::string at = "power cut at call " + std::to_string(cut) + " (" + call + "), ";
    for (const CrashState& state : cutOff->disk().crashStates()) {
      std::string fault = checkNextStarts(cutOff->disk().afterCrash(state), knownHomes(run),
                                          durableBefore(run, cut), run.homesPlaced());
      if (!fault.empty()) {
        faults.push_back(at + state.description + ": " + fault);
      }
    }
  }
  report();
}

TEST_P(CrashTableTest, EveryFailingCallIsSaidOrHarmless) {
  size_t calls = callsOfRun();
  const FileError kErrors[] = {noSpaceLeft(), inputOutputError()};
  for (size_t failing = 0; failing < calls; ++failing) {
    if (mayDamage(failing)) {
      continue;
    }
    for (const FileError& error : kErrors) {
      std::unique_ptr<CrashFileSystem> failed = fileSystem();
      failed->failCall(failing, error);
      StepsRun run(*failed, steps);
      std::string call = failed->calls().at(failing);
      std::string at = error.reason + " at call " + std::to_string(failing) + " (" + call + "), ";
      for (const CrashState& state : failed->disk().crashStates()) {
        std::string fault =
            checkNextStarts(failed->disk().afterCrash(state), knownHomes(run),
                            durableBefore(run, failed->calls().size()), run.homesPlaced());
        if (!fault.empty()) {
          faults.push_back(at + "then a power cut: " + state.description + ": " + fault);
        }
      }
    }
  }
  report();
}

INSTANTIATE_TEST_SUITE_P(Rows, CrashTableTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

}  // namespace
