// The storage of a run, step by step: what each step tells of, in order,
// and when it ends the run.

#include "storage/run/run_storage.h"
#include "finding_of.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "model/coop.h"
#include "model/home_list.h"
#include "session_texts.h"
#include "storage/crash_file_system.h"
#include "storage/formats/text_lines.h"
#include "storage/memory_disk.h"
#include "storage/register_text.h"
#include "storage/run/file_names.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

using Kinds = std::vector<StorageEvent::Kind>;
using Events = std::vector<StorageEvent>;

Kinds kindsOf(const Events& events) {
  Kinds kinds;
  for (const StorageEvent& event : events) {
    kinds.push_back(event.kind);
  }
  return kinds;
}

Kinds kindsOf(const StorageReport& report) { return kindsOf(report.events); }

const std::string kKennelRecord = "KENNEL\nyes\nno\nRex\nDogs\n2\n";

// Locks and opens the register of `storage`; what the two steps told of.
StorageReport start(RunStorage& storage, HomeList& homes) {
  StorageReport report = storage.lock();
  if (!report.endStatus) {
    StorageReport opened = storage.open(homes);
    report.events.insert(report.events.end(), opened.events.begin(), opened.events.end());
    report.endStatus = opened.endStatus;
  }
  return report;
}

class RunStorageTest : public testing::Test {
 protected:
  ~RunStorageTest() override { releaseHomes(homes); }

  StorageReport start() { return ::start(storage, homes); }

  ScratchWorkingDirectory directory;
  RunStorage storage;
  HomeList homes;
};

TEST_F(RunStorageTest, GoodOrMissingFileOpensWithoutAWord) {
  StorageReport report = start();
  EXPECT_EQ(kindsOf(report), Kinds{});
  EXPECT_FALSE(report.endStatus);
  StorageReport closed = storage.close(homes);
  EXPECT_EQ(kindsOf(closed), Kinds{});
  EXPECT_EQ(closed.endStatus, 0);
  EXPECT_EQ(readFile("save.dat"), inTextLineEnds("0\n"));
}

// Each warning of the load is an event, in line order.
TEST_F(RunStorageTest, DamageIsToldLineByLine) {
  writeFile("save.dat", "2\nKENNEL\nYes\nno\nRex\nDogs\n2\n" + kKennelRecord + kKennelRecord);
  StorageReport report = start();
  ASSERT_EQ(kindsOf(report), (Kinds{StorageEvent::kLoadWarning, StorageEvent::kLoadWarning}));
  EXPECT_EQ(report.events[0].warning.kind, LoadWarning::kRewritten);
  EXPECT_EQ(report.events[0].warning.line, 3);
  EXPECT_EQ(report.events[1].warning.kind, LoadWarning::kPastTheCount);
  EXPECT_EQ(report.events[1].warning.line, 14);
  EXPECT_EQ(homes.size(), 2U);
}

// A file in UTF-16, as Windows's Notepad saves "Unicode" text, is said once,
// of the whole file, and kept as the backup at the save.
TEST_F(RunStorageTest, Utf16FileIsSaidOnceAndKeptAsTheBackup) {
  const std::string utf16(
      "\xff\xfe"
      "1\0\n\0",
      6);
  writeFile("save.dat", utf16);
  StorageReport report = start();
  ASSERT_EQ(kindsOf(report), Kinds{StorageEvent::kLoadWarning});
  EXPECT_EQ(report.events[0].warning.kind, LoadWarning::kUtf16);
  EXPECT_EQ(report.events[0].warning.line, 0);
  EXPECT_TRUE(homes.empty());
  EXPECT_EQ(storage.close(homes).endStatus, 0);
  EXPECT_EQ(readFile("save.dat.bak"), utf16);
}

TEST_F(RunStorageTest, FileThatCannotBeReadEndsTheRunAndIsSaid) {
  fs::create_directory("save.dat");
  StorageReport report = start();
  ASSERT_EQ(kindsOf(report), Kinds{StorageEvent::kSaveFileUnreadable});
  EXPECT_EQ(report.events[0].error.kind, FileError::kNotRegularFile);
  EXPECT_EQ(report.endStatus, 1);
}

// Said before the first menu, so that the user knows before adding homes.
TEST_F(RunStorageTest, SaveBoundToFailIsWarnedOfAtOnce) {
  writeFile("save.dat.bak", "1\n" + kKennelRecord + "left over\n");
  std::error_code unsupported;
  fs::create_symlink("save.dat.bak", "save.dat", unsupported);
  if (unsupported) {
    GTEST_SKIP() << "no symbolic link can be made here: " << unsupported.message();
  }
  StorageReport report = start();
  ASSERT_EQ(kindsOf(report), (Kinds{StorageEvent::kLoadWarning, StorageEvent::kSaveBoundToFail}));
  const StorageEvent& bound = report.events[1];
  EXPECT_EQ(bound.error.kind, FileError::kFailed);
  EXPECT_TRUE(bound.error.keepingBackup);
  EXPECT_EQ(bound.file, "save.dat.bak.journal");
  EXPECT_TRUE(bound.kept);
}

TEST_F(RunStorageTest, OtherNamesOfSaveDatAreWarnedOf) {
  writeFile("save.dat", "1\n" + kKennelRecord);
  fs::create_hard_link("save.dat", "register");
  fs::create_hard_link("save.dat", "copy");
  StorageReport report = start();
  ASSERT_EQ(kindsOf(report), Kinds{StorageEvent::kOtherNames});
  EXPECT_EQ(report.events[0].otherNames, 2U);
}

// A save in place changes the file that every name shares; said so.
TEST(RunStorageHardLinkTest, OtherNamesOfSaveDatRewrittenInPlaceAreSaidToChangeToo) {
  MemoryDisk disk(kOtherUser, 01777);
  InodeNumber saveFile = disk.makeInode(kOtherUser, kOtherUser, 0666);
  disk.write(saveFile, 0, "1\n" + kKennelRecord);
  disk.link("save.dat", saveFile);
  disk.link("register", saveFile);
  disk.settle();
  CrashFileSystem files(disk);
  RunStorage storage(files);
  HomeList homes;
  StorageReport report = start(storage, homes);
  ASSERT_EQ(kindsOf(report), Kinds{StorageEvent::kOtherNames});
  EXPECT_EQ(report.events[0].otherNames, 1U);
  EXPECT_TRUE(report.events[0].inPlace);
  releaseHomes(homes);
}

// save.dat is locked itself, not only its folder: a process that holds the
// lock of the file, by whatever name, keeps the run from starting.
TEST(RunStorageHardLinkTest, SaveDatLockedByAnotherProcessEndsTheRunBeforeTheMenu) {
  MemoryDisk disk(kRunUser, 0755);
  InodeNumber saveFile = disk.makeInode(kRunUser, kRunUser, 0644);
  disk.write(saveFile, 0, "1\n" + kKennelRecord);
  disk.link("save.dat", saveFile);
  disk.settle();
  CrashFileSystem files(disk);
  files.holdLock("save.dat", {LockHolder::kThisProgram, 77, "habitats"});
  RunStorage storage(files);
  HomeList homes;
  StorageReport refused = start(storage, homes);
  ASSERT_EQ(kindsOf(refused), Kinds{StorageEvent::kLockFailed});
  EXPECT_EQ(refused.events[0].error.kind, FileError::kInUse);
  EXPECT_EQ(findingOf(refused.events[0].error), "this program 77");
  EXPECT_EQ(refused.endStatus, 1);
  EXPECT_TRUE(homes.empty());
}

// Another register put at save.dat during the run, as a backup restored by
// a copy renamed over it, is never replaced, whether the run read a file
// there or found none: the save fails and says so, the other file as it
// was, the home in the journal; saved again, the other file is kept as
// save.dat.bak first.
class OtherFileAtSaveDatTest : public RunStorageTest, public testing::WithParamInterface<bool> {};

TEST_P(OtherFileAtSaveDatTest, IsNeverReplacedAndSavedAgainIsKeptAsTheBackup) {
  bool readOne = GetParam();
  const std::string kPlaced = "1\n" + kKennelRecord;
  if (readOne) {
    writeFile("save.dat", "0\n");
  }
  start();
  homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
  storage.homeAdded(*homes.back());
  storage.sync();
  writeFile("save.dat.copy", kPlaced);
  std::error_code refused;
  fs::rename("save.dat.copy", "save.dat", refused);
  if (refused) {
    // As Windows does while the run holds the file open.
    GTEST_SKIP() << "this system renames nothing over a file held open: " << refused.message();
  }
  StorageReport failed = storage.saveAtExit(homes);
  ASSERT_EQ(kindsOf(failed), Kinds{StorageEvent::kSaveFailed});
  EXPECT_EQ(failed.events[0].error.kind, FileError::kReplaced);
  EXPECT_EQ(failed.events[0].fileRead, readOne);
  EXPECT_TRUE(failed.events[0].kept);
  EXPECT_EQ(failed.endStatus, 1);
  EXPECT_TRUE(storage.otherFileAtSaveName());
  EXPECT_EQ(readFile("save.dat"), kPlaced);
  EXPECT_NE(readFile("save.dat.journal").find("Hen house"), std::string::npos);
  StorageReport again = storage.saveAtExit(homes);
  EXPECT_EQ(kindsOf(again), Kinds{});
  EXPECT_EQ(again.endStatus, 0);
  EXPECT_FALSE(storage.otherFileAtSaveName());
  EXPECT_EQ(readFile("save.dat.bak"), kPlaced);
  EXPECT_EQ(readFile("save.dat"),
            inTextLineEnds("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n"));
  EXPECT_EQ(storage.leave().endStatus, 0);
  EXPECT_FALSE(fs::exists("save.dat.journal"));
}

INSTANTIATE_TEST_SUITE_P(ReadOrNot, OtherFileAtSaveDatTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& read) {
                           return read.param ? "ReadAtStart" : "MissingAtStart";
                         });

// Locks of one process on two descriptors exclude each other as two runs
// do; the lock is given up at close.
TEST_F(RunStorageTest, SecondRunIsRefusedUntilTheFirstCloses) {
  start();
  RunStorage second;
  StorageReport refused = second.lock();
  ASSERT_EQ(kindsOf(refused), Kinds{StorageEvent::kLockFailed});
  EXPECT_EQ(refused.events[0].error.kind, FileError::kInUse);
#ifdef _WIN32
  EXPECT_EQ(findingOf(refused.events[0].error), "unknown on .save.dat.lock: not told");
#else
  EXPECT_EQ(findingOf(refused.events[0].error), "this program " + std::to_string(::getpid()));
#endif
  EXPECT_EQ(refused.endStatus, 1);
  storage.close(homes);
  RunStorage third;
  EXPECT_FALSE(third.lock().endStatus);
}

TEST_F(RunStorageTest, FailedSaveIsSaidWithStatusOne) {
  start();
  fs::create_directory("save.dat");
  StorageReport closed = storage.close(homes);
  ASSERT_EQ(kindsOf(closed), Kinds{StorageEvent::kSaveFailed});
  EXPECT_EQ(closed.events[0].error.kind, FileError::kNotRegularFile);
  EXPECT_EQ(closed.events[0].homes, 0U);
  EXPECT_EQ(closed.endStatus, 1);
}

// A home journaled reaches the file only once it is made durable; the save
// removes the journal.
TEST_F(RunStorageTest, HomeAddedIsJournaledAtTheSyncAndTheSaveRemovesTheJournal) {
  start();
  homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
  EXPECT_EQ(kindsOf(storage.homeAdded(*homes.back())), Kinds{});
  EXPECT_TRUE(storage.unsynced());
  EXPECT_EQ(kindsOf(storage.sync()), Kinds{});
  EXPECT_FALSE(storage.unsynced());
  EXPECT_NE(readFile("save.dat.journal").find("Hen house\nBehind the barn\n12\n"),
            std::string::npos);
  EXPECT_EQ(storage.close(homes).endStatus, 0);
  EXPECT_FALSE(fs::exists("save.dat.journal"));
  EXPECT_EQ(readFile("save.dat"),
            inTextLineEnds("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n"));
}

// The leftovers of saves and journals that a kill cut short are removed
// at the start, and no other file.
TEST_F(RunStorageTest, StartRemovesTheLeftoversOfKilledRunsAndNothingElse) {
  for (const char* name :
       {".save.dat.tmp-4242-0", ".save.dat.tmp-0123456789abcdef", ".save.dat.bak.tmp-4242-0",
        ".save.dat.journal.tmp-4242-1", ".save.dat.notes"}) {
    writeFile(name, "left over");
  }
  EXPECT_EQ(kindsOf(start()), Kinds{});
  EXPECT_FALSE(fs::exists(".save.dat.tmp-4242-0"));
  EXPECT_FALSE(fs::exists(".save.dat.tmp-0123456789abcdef"));
  EXPECT_FALSE(fs::exists(".save.dat.bak.tmp-4242-0"));
  EXPECT_FALSE(fs::exists(".save.dat.journal.tmp-4242-1"));
  EXPECT_EQ(readFile(".save.dat.notes"), "left over");
}

// The storage of a run over a disk in memory, whose space a test may limit.
class RunStorageOnDiskTest : public testing::Test {
 protected:
  explicit RunStorageOnDiskTest(unsigned folderMode = 0755)
      : files(MemoryDisk(kRunUser, folderMode)) {}
  ~RunStorageOnDiskTest() override { releaseHomes(homes); }

  StorageReport start() { return ::start(storage, homes); }

  // Adds a coop named `name` and makes it durable; what the two steps told
  // of.
  Events addCoop(const std::string& name) {
    homes.push_back(new Coop(name, "Behind the barn", 12, 3, 4));
    Events told = storage.homeAdded(*homes.back()).events;
    Events synced = storage.sync().events;
    told.insert(told.end(), synced.begin(), synced.end());
    return told;
  }

  // Whether the journal holds a home named `name`.
  bool journalHolds(const std::string& name) const {
    std::optional<InodeNumber> found = files.disk().find("save.dat.journal");
    return found && files.disk().inode(*found).bytes.find("\n" + name + "\n") != std::string::npos;
  }

  CrashFileSystem files;
  RunStorage storage{files};
  HomeList homes;
};

// The journal that could not be made is made, with every home that save.dat
// lacks, before the program waits after a later home, once space is back;
// the failure is said once.
TEST_F(RunStorageOnDiskTest, JournalThatCouldNotBeMadeIsMadeAtALaterHomeOnceSpaceIsBack) {
  files.limitSpace(0);
  EXPECT_EQ(kindsOf(start()), Kinds{});
  Events first = addCoop("First coop");
  ASSERT_EQ(kindsOf(first), Kinds{StorageEvent::kJournalOff});
  EXPECT_EQ(first[0].step, StorageEvent::JournalStep::kMake);
  EXPECT_EQ(first[0].file, "save.dat.journal");
  EXPECT_EQ(first[0].error.kind, FileError::kNoSpace);
  EXPECT_EQ(kindsOf(addCoop("Second coop")), Kinds{});
  EXPECT_EQ(storage.homesOnlyInMemory(), 2U);
  files.limitSpace(1 << 20);
  EXPECT_EQ(kindsOf(addCoop("Third coop")), Kinds{});
  EXPECT_EQ(storage.homesOnlyInMemory(), 0U);
  EXPECT_TRUE(journalHolds("First coop"));
  EXPECT_TRUE(journalHolds("Second coop"));
  EXPECT_TRUE(journalHolds("Third coop"));
  EXPECT_EQ(storage.close(homes).endStatus, 0);
  EXPECT_FALSE(files.disk().find("save.dat.journal"));
}

// A failed save at exit tells where the homes added in this run are: in the
// journal, or how many of them no file holds.
TEST_F(RunStorageOnDiskTest, FailedSaveTellsWhereTheHomesAddedAre) {
  struct Case {
    const char* name;
    size_t spaceBeforeExit;  // bytes beyond those used once the first home is durable
    bool secondHome;
    size_t added;
    size_t inNoFile;
  };
  const Case kCases[] = {
      {"journal holds the one", 0, false, 1, 0},
      {"journal holds one of two", 10, true, 2, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    RunStorage run(files);
    HomeList added;
    ASSERT_FALSE(::start(run, added).endStatus);
    added.push_back(new Coop("First coop", "Barn", 1, 2, 3));
    run.homeAdded(*added.back());
    run.sync();
    files.limitSpace(files.disk().bytesUsed() + row.spaceBeforeExit);
    if (row.secondHome) {
      // More than the room that the journal holds ahead of its records.
      added.push_back(new Coop("Second coop", std::string(size_t{64} << 10, 'x'), 1, 2, 3));
      run.homeAdded(*added.back());
    }
    StorageReport closed = run.close(added);
    EXPECT_EQ(closed.endStatus, 1);
    ASSERT_FALSE(closed.events.empty());
    const StorageEvent& failed = closed.events.back();
    EXPECT_EQ(failed.kind, StorageEvent::kSaveFailed);
    EXPECT_EQ(failed.error.kind, FileError::kNoSpace);
    EXPECT_EQ(failed.homes, row.added);
    EXPECT_EQ(failed.inNoFile, row.inNoFile);
    EXPECT_TRUE(failed.kept);
    EXPECT_EQ(failed.file, "save.dat.journal");
    releaseHomes(added);
    files.limitSpace(1 << 20);
  }
}

TEST_F(RunStorageOnDiskTest, FullDiskFromTheStartCountsEveryHomeAdded) {
  files.limitSpace(0);
  start();
  addCoop("First coop");
  addCoop("Second coop");
  StorageReport closed = storage.close(homes);
  ASSERT_EQ(kindsOf(closed), Kinds{StorageEvent::kSaveFailed});
  EXPECT_EQ(closed.events[0].error.kind, FileError::kNoSpace);
  EXPECT_EQ(closed.events[0].homes, 2U);
  EXPECT_EQ(closed.events[0].inNoFile, 2U);
  EXPECT_EQ(closed.endStatus, 1);
}

// The journal holds room for the save's mark from its first home on: a disk
// that fills up after it, with room left for the new save.dat alone, lets
// the exit save mark itself and succeed.
TEST_F(RunStorageOnDiskTest, DiskFullButForTheNewSaveDatStillLetsTheExitSaveSucceed) {
  files.limitSpace(4096);  // room for the journal, not for much held ahead
  start();
  addCoop("First coop");
  ASSERT_TRUE(journalHolds("First coop"));
  std::string saved = inTextLineEnds(saveFileText(homes));
  files.limitSpace(files.disk().bytesUsed() + saved.size());
  StorageReport closed = storage.close(homes);
  EXPECT_EQ(kindsOf(closed), Kinds{});
  EXPECT_EQ(closed.endStatus, 0);
  ASSERT_TRUE(files.disk().find("save.dat"));
  EXPECT_EQ(files.disk().inode(*files.disk().find("save.dat")).bytes, saved);
}

class ReadOnlyFolderTest : public RunStorageOnDiskTest {
 protected:
  ReadOnlyFolderTest() : RunStorageOnDiskTest(0555) {}
};

// Where neither save.dat nor a journal can be written, one warning at
// start-up tells so, and the first home adds none.
TEST_F(ReadOnlyFolderTest, SaveAndJournalBoundToFailAreWarnedOfOnce) {
  StorageReport started = start();
  ASSERT_EQ(kindsOf(started), Kinds{StorageEvent::kSaveBoundToFail});
  EXPECT_EQ(started.events[0].error.kind, FileError::kPermission);
  EXPECT_EQ(started.events[0].error.operation, FileError::kCreate);
  EXPECT_FALSE(started.events[0].kept);
  EXPECT_EQ(kindsOf(addCoop("First coop")), Kinds{});
  EXPECT_EQ(kindsOf(addCoop("Second coop")), Kinds{});
  StorageReport closed = storage.close(homes);
  ASSERT_EQ(kindsOf(closed), Kinds{StorageEvent::kSaveFailed});
  EXPECT_EQ(closed.events[0].error.kind, FileError::kPermission);
  EXPECT_EQ(closed.events[0].homes, 2U);
  EXPECT_EQ(closed.events[0].inNoFile, 2U);
}

// The journal's promises where only a file system in memory can show them:
// a mark that fails, a save in place cut short.
// What a start and an exit over `disk` cost: the calls that examine a
// file's status, and the listings of the folder.
struct FolderCosts {
  size_t statusCalls = 0;
  size_t listings = 0;
};

FolderCosts costsOfStartAndExit(MemoryDisk disk) {
  CrashFileSystem files(std::move(disk));
  RunStorage storage(files);
  HomeList homes;
  EXPECT_EQ(kindsOf(start(storage, homes)), Kinds{});
  EXPECT_EQ(storage.close(homes).endStatus, 0);
  FolderCosts costs;
  for (const std::string& call : files.calls()) {
    bool status =
        call.starts_with("stat ") || call.starts_with("lstat ") || call.starts_with("fstat ");
    costs.statusCalls += status ? 1 : 0;
    costs.listings += call.starts_with("list the folder ") ? 1 : 0;
  }
  return costs;
}

// Other files in the folder, some named like the run's own, cost no status
// call each: the folder is listed once, and only a temporary's name is
// examined.
TEST(RunStorageFolderTest, OtherFilesInTheFolderCostNoStatusCall) {
  MemoryDisk crowded(kRunUser, 0755);
  for (int number = 0; number < 10000; ++number) {
    std::string name = number % 2 == 0 ? "photo-" + std::to_string(number) + ".jpg"
                                       : ".save.dat.tmp-" + std::to_string(number) + "-x";
    crowded.link(name, crowded.makeInode(kRunUser, kRunUser, 0644));
  }
  crowded.settle();
  FolderCosts empty = costsOfStartAndExit(MemoryDisk(kRunUser, 0755));
  FolderCosts full = costsOfStartAndExit(crowded);
  EXPECT_GT(empty.statusCalls, 0U);
  EXPECT_EQ(full.statusCalls, empty.statusCalls);
  EXPECT_EQ(full.listings, 1U);
}

class JournaledRunTest : public testing::Test {
 public:
  JournaledRunTest() : disk(kRunUser, 0755) {}
  ~JournaledRunTest() override { releaseHomes(homes); }

  // A run over `files` that adds the coop "Hen house", unless `addsAHome`
  // is false, and exits; what the exit told of.
  StorageReport addAndClose(CrashFileSystem& files) {
    RunStorage storage(files);
    EXPECT_FALSE(storage.lock().endStatus);
    EXPECT_EQ(kindsOf(storage.open(homes)), kindsAtOpen);
    if (addsAHome) {
      homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
      EXPECT_EQ(kindsOf(storage.homeAdded(*homes.back())), Kinds{});
      EXPECT_EQ(kindsOf(storage.sync()), Kinds{});
    }
    StorageReport closed = storage.close(homes);
    releaseHomes(homes);
    homes.clear();
    return closed;
  }

  // The call that a dry run of addAndClose makes at its exit that starts
  // with `what`, the first or the last of them.
  size_t exitCall(const std::string& what, bool last) {
    CrashFileSystem dry(disk);
    RunStorage storage(dry);
    EXPECT_FALSE(storage.lock().endStatus);
    storage.open(homes);
    if (addsAHome) {
      homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
      storage.homeAdded(*homes.back());
      storage.sync();
    }
    size_t first = dry.calls().size();
    storage.close(homes);
    releaseHomes(homes);
    homes.clear();
    std::optional<size_t> found;
    for (size_t call = first; call < dry.calls().size(); ++call) {
      if (dry.calls()[call].starts_with(what) && (last || !found)) {
        found = call;
      }
    }
    EXPECT_TRUE(found) << what;
    return found.value_or(0);
  }

  // The next start, by `storage`: what it told of; the homes it holds are
  // in `homes`.
  StorageReport nextStart(RunStorage& storage) {
    EXPECT_FALSE(storage.lock().endStatus);
    StorageReport opened = storage.open(homes);
    EXPECT_FALSE(opened.events.empty());
    return opened;
  }

  MemoryDisk disk;
  HomeList homes;
  bool addsAHome = true;
  Kinds kindsAtOpen;  // told of by the start of addAndClose's run
};

const char kHenHouse[] = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";

// A save whose mark cannot be made durable does not go on: told, status 1,
// and its homes wait in the journal for the next start, which adds them once.
TEST_F(JournaledRunTest, SaveWhoseMarkFailsFailsAndKeepsItsHomesInTheJournal) {
  CrashFileSystem files(disk);
  files.failCall(exitCall("write save.dat.journal", false), noSpaceLeft());
  StorageReport closed = addAndClose(files);
  EXPECT_EQ(closed.endStatus, 1);
  ASSERT_EQ(kindsOf(closed), Kinds{StorageEvent::kSaveFailed});
  const FileError& failure = closed.events[0].error;
  EXPECT_EQ(failure.kind, FileError::kNoSpace);
  EXPECT_EQ(failure.operation, FileError::kMarkSave);
  EXPECT_EQ(failure.file, "save.dat.journal");
  EXPECT_EQ(closed.events[0].homes, 1U);
  EXPECT_EQ(closed.events[0].inNoFile, 0U);
  EXPECT_TRUE(closed.events[0].kept);
  EXPECT_FALSE(files.disk().find("save.dat"));
  CrashFileSystem next(files.disk());
  RunStorage storage(next);
  StorageReport opened = nextStart(storage);
  ASSERT_EQ(kindsOf(opened), Kinds{StorageEvent::kRecovered});
  EXPECT_EQ(opened.events[0].homes, 1U);
  EXPECT_EQ(opened.events[0].file, "save.dat.journal");
  EXPECT_EQ(saveFileText(homes), std::string("1\n") + kHenHouse);
}

// The state of `cut`'s disk that a power cut leaves with save.dat torn: some
// of the rewrite's bytes kept, not all, and save.dat unlike `before`.
std::optional<MemoryDisk> tornSaveFile(const CrashFileSystem& cut, const std::string& before = "") {
  for (const CrashState& state : cut.disk().crashStates()) {
    const std::string& what = state.description;
    if (what.find("save.dat keeps ") != std::string::npos &&
        what.find("save.dat keeps 0 ") == std::string::npos) {
      MemoryDisk after = cut.disk().afterCrash(state);
      if (after.inode(*after.find("save.dat")).bytes != before) {
        return after;
      }
    }
  }
  return std::nullopt;
}

// A disk on which a power cut in the middle of a save in place, in a sticky
// folder over another user's save.dat, has left save.dat torn, its bytes in
// `tornBytes`, and the save's whole new content in the journal.
MemoryDisk tornSaveInPlace(JournaledRunTest& run, std::string& tornBytes) {
  run.disk = MemoryDisk(kOtherUser, 01777);
  InodeNumber saved = run.disk.makeInode(kOtherUser, kOtherUser, 0666);
  run.disk.write(saved, 0, "1\n" + kKennelRecord);
  run.disk.link("save.dat", saved);
  run.disk.settle();
  CrashFileSystem cut(run.disk);
  cut.cutPowerAt(run.exitCall("ftruncate save.dat", true));
  run.addAndClose(cut);
  std::optional<MemoryDisk> torn = tornSaveFile(cut);
  EXPECT_TRUE(torn);
  tornBytes = torn ? torn->inode(*torn->find("save.dat")).bytes : "";
  return torn.value_or(run.disk);
}

// A save in place first keeps its whole new content in the journal; a power
// cut in the middle of the rewrite leaves save.dat torn, and the next start
// takes the register from the journal, keeps the torn bytes as
// save.dat.bak, and saves at once.
TEST_F(JournaledRunTest, SaveInPlaceCutShortIsMendedFromTheJournal) {
  std::string tornBytes;
  CrashFileSystem next(tornSaveInPlace(*this, tornBytes));
  ASSERT_NE(tornBytes, "1\n" + kKennelRecord);
  RunStorage storage(next);
  StorageReport opened = nextStart(storage);
  ASSERT_FALSE(opened.events.empty());
  EXPECT_EQ(opened.events[0].kind, StorageEvent::kRegisterFromJournal);
  EXPECT_EQ(opened.events[0].file, "save.dat.journal");
  const MemoryDisk& after = next.disk();
  EXPECT_EQ(after.inode(*after.find("save.dat")).bytes,
            inTextLineEnds("2\n" + kKennelRecord + kHenHouse));
  EXPECT_EQ(after.inode(*after.find("save.dat.bak")).bytes, tornBytes);
  EXPECT_FALSE(after.find("save.dat.journal"));
}

// Where the folder refuses new files, no backup can keep the torn bytes:
// they are the save's own write cut short, shown against the journal's
// mark, so the next start mends save.dat in place without one.
TEST_F(JournaledRunTest, SaveInPlaceCutShortIsMendedWithoutABackupWhereNoneCanBeMade) {
  std::string tornBytes;
  MemoryDisk torn = tornSaveInPlace(*this, tornBytes);
  torn.folder().mode = 0555;
  CrashFileSystem next(torn);
  RunStorage storage(next);
  StorageReport opened = nextStart(storage);
  EXPECT_EQ(kindsOf(opened), Kinds{StorageEvent::kTornSaveFileMended});
  EXPECT_EQ(opened.events.at(0).file, "save.dat.journal");
  EXPECT_FALSE(opened.endStatus);
  const MemoryDisk& after = next.disk();
  EXPECT_EQ(after.inode(*after.find("save.dat")).bytes,
            inTextLineEnds("2\n" + kKennelRecord + kHenHouse));
  EXPECT_FALSE(after.find("save.dat.bak"));
  EXPECT_EQ(storage.close(homes).endStatus, 0);
}

// Bytes that no cut of that save leaves, a hand edit's say, are not written
// over without a backup: the run ends before its menu, in one line saying
// what frees the register, and touches nothing.
TEST_F(JournaledRunTest, TornSaveFileThatIsNotTheSavesOwnEndsTheRunWhereNoBackupCanBeMade) {
  std::string tornBytes;
  MemoryDisk torn = tornSaveInPlace(*this, tornBytes);
  torn.folder().mode = 0555;
  InodeNumber saveFile = *torn.find("save.dat");
  torn.write(saveFile, 0, "9");
  torn.settle();
  CrashFileSystem next(torn);
  RunStorage storage(next);
  ASSERT_FALSE(storage.lock().endStatus);
  StorageReport opened = storage.open(homes);
  EXPECT_EQ(opened.endStatus, 1);
  ASSERT_EQ(kindsOf(opened), Kinds{StorageEvent::kRestoreRefused});
  EXPECT_EQ(opened.events[0].file, "save.dat.journal");
  EXPECT_TRUE(opened.events[0].error.keepingBackup);
  EXPECT_EQ(opened.events[0].error.kind, FileError::kPermission);
  EXPECT_EQ(next.disk().listing(), torn.listing());
}

// A teammate's save over another member's file rewrites it in place: no new
// file of the teammate's could keep its owner, its mode or its ACL.
TEST_F(JournaledRunTest, TeammatesSaveKeepsTheFileWithItsOwnerModeAndAcl) {
  disk = MemoryDisk(kOtherUser, 0770);
  disk.folder().group = kRunUser;
  InodeNumber saved = disk.makeInode(kOtherUser, kRunUser, 0660);
  disk.inode(saved).acl = "user:1002:rw";
  disk.write(saved, 0, "1\n" + kKennelRecord);
  disk.link("save.dat", saved);
  disk.settle();
  CrashFileSystem files(disk);
  EXPECT_EQ(addAndClose(files).endStatus, 0);
  const MemoryDisk& after = files.disk();
  ASSERT_EQ(after.find("save.dat"), saved);
  const Inode& file = after.inode(saved);
  EXPECT_EQ(file.bytes, inTextLineEnds("2\n" + kKennelRecord + kHenHouse));
  EXPECT_EQ(file.owner, kOtherUser);
  EXPECT_EQ(file.mode, 0660U);
  EXPECT_EQ(file.acl, "user:1002:rw");
  EXPECT_EQ(after.names(), std::vector<std::string>{"save.dat"});
}

// A save in place that adds no home still rewrites save.dat where a line is
// saved otherwise than read ("002" as "2"), so it keeps its new content in a
// journal first: the next start after a power cut in the rewrite restores
// the register.
TEST_F(JournaledRunTest, SaveInPlaceThatAddsNoHomeCutShortIsMendedFromTheJournal) {
  addsAHome = false;
  disk = MemoryDisk(kOtherUser, 01777);
  InodeNumber saved = disk.makeInode(kOtherUser, kOtherUser, 0666);
  const std::string before = "1\nKENNEL\nyes\nno\nRex\nDogs\n002\n";
  ASSERT_EQ(kKennelRecord, "KENNEL\nyes\nno\nRex\nDogs\n2\n");
  disk.write(saved, 0, before);
  kindsAtOpen = {StorageEvent::kLoadWarning};  // "002" will be saved as "2"
  disk.link("save.dat", saved);
  disk.settle();
  CrashFileSystem cut(disk);
  cut.cutPowerAt(exitCall("ftruncate save.dat", true));
  addAndClose(cut);
  std::optional<MemoryDisk> torn = tornSaveFile(cut, before);
  ASSERT_TRUE(torn);
  CrashFileSystem next(*torn);
  RunStorage storage(next);
  nextStart(storage);
  const MemoryDisk& after = next.disk();
  EXPECT_EQ(after.inode(*after.find("save.dat")).bytes, inTextLineEnds("1\n" + kKennelRecord));
  EXPECT_FALSE(after.find("save.dat.journal"));
}

// The journal kept whole for the register that it mended goes with the save
// that holds it: the run's next journal is one like any other, which, where
// it could not be made, is made at a later home once space is back.
TEST_F(JournaledRunTest, JournalAfterAMendedSaveInPlaceIsMadeAnewAfterAFailure) {
  std::string tornBytes;
  CrashFileSystem next(tornSaveInPlace(*this, tornBytes));
  RunStorage storage(next);
  nextStart(storage);
  next.limitSpace(next.disk().bytesUsed());
  homes.push_back(new Coop("First coop", "Barn", 1, 2, 3));
  EXPECT_EQ(kindsOf(storage.homeAdded(*homes.back())), Kinds{StorageEvent::kJournalOff});
  next.limitSpace(1 << 20);
  homes.push_back(new Coop("Second coop", "Barn", 1, 2, 3));
  storage.homeAdded(*homes.back());
  storage.sync();
  EXPECT_EQ(storage.homesOnlyInMemory(), 0U);
  std::optional<InodeNumber> journal = next.disk().find("save.dat.journal");
  ASSERT_TRUE(journal);
  EXPECT_NE(next.disk().inode(*journal).bytes.find("\nFirst coop\n"), std::string::npos);
  EXPECT_EQ(storage.close(homes).endStatus, 0);
}

// A folder that all may write, root's, holding the user's save.dat, of
// `saveOwner` and `saveMode`, with other users' files beside it.
class OtherUsersFilesTest : public testing::Test {
 protected:
  OtherUsersFilesTest() : disk(kRoot, 01777) {}
  ~OtherUsersFilesTest() override { releaseHomes(homes); }

  void place(const std::string& name, int owner, unsigned mode, const std::string& bytes) {
    InodeNumber number = disk.makeInode(owner, owner, mode);
    disk.write(number, 0, bytes);
    disk.link(name, number);
    disk.settle();
  }

  std::string bytesOf(const CrashFileSystem& files, const std::string& name) const {
    std::optional<InodeNumber> found = files.disk().find(name);
    return found ? files.disk().inode(*found).bytes : "(none)";
  }

  int ownerOf(const CrashFileSystem& files, const std::string& name) const {
    return files.disk().inode(files.disk().find(name).value()).owner;
  }

  MemoryDisk disk;
  HomeList homes;
};

// Another user's file at the journal's name, whatever it holds, or a
// journal of a teammate's that this run cannot read, ends the run before it
// reads a home, naming whose file it is; both files are left as they were.
TEST_F(OtherUsersFilesTest, AnotherUsersJournalEndsTheRunNamingItsOwner) {
  struct Case {
    const char* what;
    int saveOwner;
    int journalOwner;
    unsigned folderMode;
    const char* ownerName;
    const char* readFailure;  // empty where the journal was not read
  } cases[] = {
      {"bob's empty file", kRunUser, kOtherUser, 01777, kOtherUserName, ""},
      {"an unnamed user's", kRunUser, 1002, 01777, "", ""},
      {"root's, trusted but not readable by this run", kRunUser, kRoot, 01777, "root",
       "Permission denied"},
      {"the teammate's who owns save.dat, unreadable", kOtherUser, kOtherUser, 0777, kOtherUserName,
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk = MemoryDisk(kRoot, c.folderMode);
    place("save.dat", c.saveOwner, 0666, "1\n" + kKennelRecord);
    place("save.dat.journal", c.journalOwner, 0600, "");
    CrashFileSystem files(disk);
    RunStorage storage(files);
    StorageReport report = start(storage, homes);
    ASSERT_EQ(kindsOf(report), Kinds{StorageEvent::kOtherUsersJournal});
    const StorageEvent& refused = report.events[0];
    EXPECT_EQ(refused.file, "save.dat.journal");
    EXPECT_EQ(refused.owner, static_cast<uint64_t>(c.journalOwner));
    EXPECT_EQ(refused.ownerName, c.ownerName);
    EXPECT_EQ(refused.error.reason, c.readFailure);
    EXPECT_EQ(report.endStatus, 1);
    EXPECT_EQ(bytesOf(files, "save.dat"), "1\n" + kKennelRecord);
    EXPECT_EQ(bytesOf(files, "save.dat.journal"), "");
    releaseHomes(homes);
    homes.clear();
  }
}

// Another user's copy of the damaged save.dat at save.dat.bak is not the
// user's backup: the save keeps one of the user's at the next numbered
// name, and leaves theirs alone.
TEST_F(OtherUsersFilesTest, AnotherUsersBackupIsNotTakenForTheUsers) {
  const std::string damaged = "1\n" + kKennelRecord + "left over\n";
  place("save.dat", kRunUser, 0644, damaged);
  place("save.dat.bak", kOtherUser, 0644, damaged);
  place("save.dat.bak.1", kOtherUser, 0644, "theirs");
  CrashFileSystem files(disk);
  RunStorage storage(files);
  ASSERT_FALSE(start(storage, homes).endStatus);
  EXPECT_EQ(storage.close(homes).endStatus, 0);
  EXPECT_EQ(bytesOf(files, "save.dat"), inTextLineEnds("1\n" + kKennelRecord));
  EXPECT_EQ(bytesOf(files, "save.dat.bak"), damaged);
  EXPECT_EQ(bytesOf(files, "save.dat.bak.1"), "theirs");
  EXPECT_EQ(bytesOf(files, "save.dat.bak.2"), damaged);
  EXPECT_EQ(ownerOf(files, "save.dat.bak.2"), kRunUser);
}

// Another user's files at every name that earlier versions gave this run's
// temporaries, and at the first random ones, cost the save nothing: it
// takes the next name that nobody took.
TEST_F(OtherUsersFilesTest, PlantedFilesAtTemporaryNamesLeaveTheSaveItsOwn) {
  place("save.dat", kRunUser, 0644, "1\n" + kKennelRecord);
  for (int attempt = 0; attempt < 100; ++attempt) {
    place(".save.dat.tmp-" + std::to_string(kProcessId) + "-" + std::to_string(attempt), kOtherUser,
          0644, "theirs");
  }
  for (uint64_t number = 0; number < 10; ++number) {
    fs::path name = temporaryNameFor(kSaveFileName, CrashFileSystem::nthRandomNumber(number));
    place(name.filename().string(), kOtherUser, 0644, "theirs");
  }
  MemoryDisk planted = disk;
  CrashFileSystem files(disk);
  RunStorage storage(files);
  ASSERT_EQ(kindsOf(start(storage, homes)), Kinds{});
  homes.push_back(new Coop("Hen house", "Behind the barn", 12, 3, 4));
  storage.homeAdded(*homes.back());
  StorageReport closed = storage.close(homes);
  EXPECT_EQ(kindsOf(closed), Kinds{});
  EXPECT_EQ(closed.endStatus, 0);
  EXPECT_EQ(bytesOf(files, "save.dat"), inTextLineEnds("2\n" + kKennelRecord + kHenHouse));
  for (const std::string& name : planted.names()) {
    if (name != "save.dat") {
      EXPECT_EQ(bytesOf(files, name), "theirs") << name;
    }
  }
}

}  // namespace
