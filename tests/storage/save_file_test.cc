/*
 * Runs the load and the save of the homes against real files in a scratch working directory. The
 * usual path is to put bytes at save.dat, load them into the list of homes, ask the outcome
 * whether the old file must be kept, save with that answer, and compare the bytes on disk. The
 * later tests hold save.dat open first and then swap links or folders under its name, to show that
 * load and save stay with what was held. Steps that change the directory sit between load and save
 * on purpose, so their order matters.
 */
#include "storage/run/save_file.h"
#include "finding_of.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/home_list.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"
#include "storage/files/posix_file_system.h"
#include "storage/formats/checksum.h"
#include "storage/load_warnings.h"
#include "storage/register_text.h"
#include "working_directory.h"

namespace {

// The tests share this object but not their files: the paths they use are relative, so the working
// directory of the running test decides what is touched.
PosixFileSystem files;

// In a record the fields of the kind come before the name, the description and the number, while
// the constructors take those three first. So Kennel(name, text, 2, true, false) becomes yes, no,
// name, text, 2.
const char kExampleFile[] =
    "3\n"
    "KENNEL\nyes\nno\nNorth kennel\nTwo dogs, heated floor\n2\n"
    "STABLE\n400\n250\nOld barn\nStalls for the ponies\n6\n"
    "ACQUARIUM\n123.457\nyes\nReef tank\nSalt water\n40\n";

// Each test works in a fresh directory and owns the homes that it loads.
class SaveFileTest : public testing::Test {
 protected:
  // The list holds raw pointers, so the homes have to be released by hand. Doing it here also
  // covers a test that a failed ASSERT ends early.
  ~SaveFileTest() override { releaseHomes(homes); }

  // Loads `content` as save.dat; returns the listing of what was loaded.
  std::string load(const std::string& content) {
    // The homes already in the list are not released or cleared here. A test that loads a second
    // time must do both first, or the earlier homes would still be in the list.
    writeFile("save.dat", content);
    loaded = loadHomes(files, homes);
    warnings = loaded.warnings;
    return descriptions();
  }

  std::string descriptions() const { return descriptionsOf(homes); }

  // Declared first, so it is constructed before the other members and destroyed after them.
  ScratchWorkingDirectory directory;
  HomeList homes;
  LoadOutcome loaded;
  std::vector<LoadWarning> warnings;
};

TEST_F(SaveFileTest, WritesTheCountThenARecordPerHomeInListOrder) {
  // 123.4567 has seven significant digits and is written with six, hence 123.457 in the expected
  // text.
  homes = {new Kennel("North kennel", "Two dogs, heated floor", 2, true, false),
           new Stable("Old barn", "Stalls for the ponies", 6, 400, 250),
           new Acquarium("Reef tank", "Salt water", 40, 123.4567, true)};
  // The last argument tells whether the old save.dat must be kept as save.dat.bak before it is
  // replaced. Here there is no old file to keep.
  ASSERT_FALSE(saveHomes(files, homes, false).failed());
  EXPECT_EQ(readFile("save.dat"), kExampleFile);
}

TEST_F(SaveFileTest, EmptyRegisterIsTheSingleLineZeroAndLoadsNothing) {
  ASSERT_FALSE(saveHomes(files, homes, false).failed());
  EXPECT_EQ(readFile("save.dat"), "0\n");
  EXPECT_EQ(load("0\n"), "");
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
}

TEST_F(SaveFileTest, MissingFileLoadsNothingAndFindsNothingWrong) {
  LoadOutcome missing = loadHomes(files, homes);
  // A missing file does fill in readFailure, yet both questions below are answered with no. A
  // caller therefore has to ask mustNotUse and cannot refuse to go on just because readFailure is
  // set.
  EXPECT_EQ(missing.readFailure.kind, FileError::kMissing);
  EXPECT_FALSE(mustNotUse(missing));
  EXPECT_FALSE(mustKeepOldFile(missing));
  EXPECT_TRUE(homes.empty());
}

TEST_F(SaveFileTest, RoundTripKeepsKindsOrderAndFieldsWithRealsAtSixDigits) {
  // The values sit at the edges: blanks around a name, empty texts, zero and negative numbers, the
  // largest 32-bit integer, and reals that need rounding or an exponent.
  HomeList saved{new Web("  Corner  ", "", -1, 2.3456789e6, 3.14159265),
                 new Coop("", " Behind the barn ", 0, -3, 2147483647),
                 new Acquarium("Tank", "Fresh water", 5, 2.0, false),
                 new Kennel("Rex", "Dogs", 2, false, true),
                 new Stable("Barn", "Ponies", 6, 0, -250),
                 new Web("Tiny", "Window", 1, 0.00001, 0.1)};
  ASSERT_FALSE(saveHomes(files, saved, false).failed());
  std::string firstSave = readFile("save.dat");
  releaseHomes(saved);

  // These are the same homes with their reals cut to six significant digits: 2.3456789e6 becomes
  // 2.34568e6 and 3.14159265 becomes 3.14159. 0.00001 keeps its value and only changes its form to
  // 1e-05.
  HomeList expected{new Web("  Corner  ", "", -1, 2.34568e6, 3.14159),
                    new Coop("", " Behind the barn ", 0, -3, 2147483647),
                    new Acquarium("Tank", "Fresh water", 5, 2.0, false),
                    new Kennel("Rex", "Dogs", 2, false, true),
                    new Stable("Barn", "Ponies", 6, 0, -250),
                    new Web("Tiny", "Window", 1, 1e-05, 0.1)};
  std::string expectedText;
  for (const Habitat* home : expected) {
    expectedText += home->toString() + "\n\n";
  }
  releaseHomes(expected);

  EXPECT_EQ(load(firstSave), expectedText);
  // Rounding took place in the save, so the load finds lines that it would write back unchanged
  // and reports no rewriting.
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
  EXPECT_TRUE(warnings.empty());
  // Saving what was loaded must give the same bytes, or the file would drift a little with every
  // load and save.
  ASSERT_FALSE(saveHomes(files, homes, false).failed());
  EXPECT_EQ(readFile("save.dat"), firstSave) << "the saved text is stable";
}

// The reader takes a carriage return before a line feed for part of a CR LF
// line end, so a text that ends in one loses it at the next load.
TEST_F(SaveFileTest, TextEndingInACarriageReturnLosesItAtTheNextLoad) {
  // The name is written as its own carriage return plus a line feed, which reads back as one line
  // end. The description has two carriage returns, so one of them survives the load.
  homes = {new Coop("Hen house\r", "\r\r", 1, 2, 3)};
  ASSERT_FALSE(saveHomes(files, homes, false).failed());
  // Released and then cleared, so that the load starts from an empty list and the destructor does
  // not meet these pointers again.
  releaseHomes(homes);
  homes.clear();
  EXPECT_EQ(load(readFile("save.dat")), Coop("Hen house", "\r", 1, 2, 3).toString() + "\n\n");
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
}

const std::string kKennelRecord = "KENNEL\nyes\nno\nRex\nDogs\n2\n";

TEST_F(SaveFileTest, DamageIsFoundAtItsLineAndTheOldFileMustBeKept) {
  load("2\n" + kKennelRecord + kKennelRecord + kKennelRecord);
  EXPECT_EQ(homes.size(), 2U);
  EXPECT_TRUE(mustKeepOldFile(loaded));
  EXPECT_EQ(warnings, std::vector<LoadWarning>{pastTheCount(14, 2)});
}

TEST_F(SaveFileTest, KeepingTheOldFileCopiesItsBytesBeforeReplacingIt) {
  // The extra line after the one counted record is dropped by the save, so the backup is the one
  // place where it survives.
  std::string damaged = "1\n" + kKennelRecord + "left over\n";
  load(damaged);
  ASSERT_EQ(loaded.damage, LoadOutcome::kDamaged);
  ASSERT_FALSE(saveHomes(files, homes, true).failed());
  EXPECT_EQ(readFile("save.dat.bak"), damaged);
  EXPECT_EQ(readFile("save.dat"), "1\n" + kKennelRecord);
}

TEST_F(SaveFileTest, FailedSaveLeavesTheFileAndSaysWhy) {
  // A folder at the name of the file makes the save fail even for an empty list.
  std::filesystem::create_directory("save.dat");
  EXPECT_EQ(findingOf(saveHomes(files, homes, false)), "not regular");
  EXPECT_TRUE(std::filesystem::is_directory("save.dat"));
  // The folder itself is the one entry expected, so a temporary file left by the failed save would
  // make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1)
      << "no temporary file is left";
}

TEST_F(SaveFileTest, FailedBackupFailsTheSaveAndKeepsTheFile) {
  std::string damaged = "1\n" + kKennelRecord + "left over\n";
  load(damaged);
  // Made after the load, so that the load sees a plain damaged file and the save alone meets the
  // folder.
  std::filesystem::create_directory("save.dat.bak");
  FileError failure = saveHomes(files, homes, true);
  EXPECT_EQ(failure.kind, FileError::kNotRegularFile);
  // Says that the failure lies with the backup and not with save.dat, which has the same kind of
  // error when it is a folder itself.
  EXPECT_TRUE(failure.keepingBackup);
  EXPECT_EQ(readFile("save.dat"), damaged);
}

// What is at save.dat.bak and around it before a save that must keep the old
// file, and every file after it.
struct BackupCase {
  const char* what;
  // Runs after kDamaged was written and loaded, so it may link to save.dat or rename it.
  std::function<void()> setUp;
  bool saved;
  // In the form and order that everyFile gives: "name: bytes" for a file, "name/" for a folder,
  // "name -> target" for a link, sorted as text, so .bak.10 comes before .bak.2.
  std::vector<std::string> after;
  friend void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.what; }
};

class BackupTest : public SaveFileTest, public testing::WithParamInterface<BackupCase> {};

// One good record and a stray line. Loading it yields one home, and saving that home yields
// kSaved.
const std::string kDamaged = "1\n" + kKennelRecord + "left over\n";
const std::string kSaved = "1\n" + kKennelRecord;

TEST_P(BackupTest, NeverLosesWhatItMustKeep) {
  load(kDamaged);
  GetParam().setUp();
  // The save is told to keep the old file in each case, whether or not it can succeed.
  EXPECT_EQ(saveHomes(files, homes, true).failed(), !GetParam().saved);
  EXPECT_EQ(everyFile(), GetParam().after);
}

// A function that does nothing, because calling an empty std::function would throw.
void noSetUp() {}

// An older backup moves aside to a numbered name, while one that already has the same bytes stays
// where it is. A link at the backup's name is moved as a link and not followed. The save fails
// when a folder is in the way, and also when save.dat and its backup are one file, since then
// nothing would hold the old bytes once save.dat was replaced.
INSTANTIATE_TEST_SUITE_P(
    Folders, BackupTest,
    testing::Values(
        BackupCase{
            "no backup yet", noSetUp, true, {"save.dat: " + kSaved, "save.dat.bak: " + kDamaged}},
        BackupCase{"an older backup",
                   [] { writeFile("save.dat.bak", "older"); },
                   true,
                   {"save.dat: " + kSaved, "save.dat.bak: " + kDamaged, "save.dat.bak.1: older"}},
        BackupCase{"a backup of the same bytes",
                   [] { writeFile("save.dat.bak", kDamaged); },
                   true,
                   {"save.dat: " + kSaved, "save.dat.bak: " + kDamaged}},
        BackupCase{"numbered backups",
                   [] {
                     // The older backup gets the number after the highest in use, here 10 + 1 =
                     // 11. The suffixes are compared as numbers: as text, "2" would come last and
                     // the next would be 3. A suffix that is no number, such as x, is left alone.
                     writeFile("save.dat.bak", "older");
                     writeFile("save.dat.bak.2", "old");
                     writeFile("save.dat.bak.10", "oldest");
                     writeFile("save.dat.bak.x", "the user's");
                   },
                   true,
                   {"save.dat: " + kSaved, "save.dat.bak: " + kDamaged, "save.dat.bak.10: oldest",
                    "save.dat.bak.11: older", "save.dat.bak.2: old", "save.dat.bak.x: the user's"}},
        BackupCase{
            "a link to save.dat",
            [] { std::filesystem::create_symlink("save.dat", "save.dat.bak"); },
            true,
            {"save.dat: " + kSaved, "save.dat.bak: " + kDamaged, "save.dat.bak.1 -> save.dat"}},
        BackupCase{"a link out of the folder",
                   [] {
                     // The target lies in another folder, so writing the backup through the link
                     // would overwrite a file that has nothing to do with the register.
                     std::filesystem::create_directory("other");
                     writeFile("other/victim", "not the register's");
                     std::filesystem::create_symlink("other/victim", "save.dat.bak");
                   },
                   true,
                   {"other/", "other/victim: not the register's", "save.dat: " + kSaved,
                    "save.dat.bak: " + kDamaged, "save.dat.bak.1 -> other/victim"}},
        BackupCase{
            "a dangling link",
            [] { std::filesystem::create_symlink("nowhere", "save.dat.bak"); },
            true,
            {"save.dat: " + kSaved, "save.dat.bak: " + kDamaged, "save.dat.bak.1 -> nowhere"}},
        BackupCase{"a folder",
                   [] { std::filesystem::create_directory("save.dat.bak"); },
                   false,
                   {"save.dat: " + kDamaged, "save.dat.bak/"}},
        BackupCase{"save.dat a link to the backup",
                   [] {
                     // The bytes now live at save.dat.bak and are reached through save.dat, so the
                     // save has no separate place to keep them.
                     std::filesystem::rename("save.dat", "save.dat.bak");
                     std::filesystem::create_symlink("save.dat.bak", "save.dat");
                   },
                   false,
                   {"save.dat -> save.dat.bak", "save.dat.bak: " + kDamaged}},
        BackupCase{"save.dat a hard link of the backup",
                   [] { std::filesystem::create_hard_link("save.dat", "save.dat.bak"); },
                   false,
                   {"save.dat: " + kDamaged, "save.dat.bak: " + kDamaged}}),
    NamedByWhat());

// Two damaged starts in a row: the first backup is not replaced by the second.
TEST_F(SaveFileTest, SecondBackupMovesTheFirstAside) {
  std::string fiveHomes = "5\n" + kKennelRecord + kKennelRecord + "x\n";
  load(fiveHomes);
  ASSERT_FALSE(saveHomes(files, homes, mustKeepOldFile(loaded)).failed());
  // The first save wrote a count of 2 and two records. The added "y" therefore lies past the
  // count, which makes this file damaged as well and calls for a second backup.
  std::string edited = readFile("save.dat") + "y\n";
  releaseHomes(homes);
  homes.clear();
  load(edited);
  ASSERT_FALSE(saveHomes(files, homes, mustKeepOldFile(loaded)).failed());
  EXPECT_EQ(readFile("save.dat.bak.1"), fiveHomes);
  EXPECT_EQ(readFile("save.dat.bak"), edited);
}

TEST_F(SaveFileTest, BackupThatIsSaveDatItselfIsBoundToFail) {
  writeFile("save.dat.bak", kDamaged);
  std::filesystem::create_symlink("save.dat.bak", "save.dat");
  // The check finds the clash without a save being tried. The kind is kFailed because the backup
  // is a regular file; what is wrong is that save.dat leads to it.
  FileError failure = probeSaveByMakingAFile(files, true);
  EXPECT_EQ(failure.kind, FileError::kFailed);
  EXPECT_TRUE(failure.keepingBackup);
}

TEST_F(SaveFileTest, OtherNamesOfSaveDatAreWarnedOf) {
  writeFile("save.dat", kSaved);
  std::filesystem::create_directory("elsewhere");
  // Counts the hard links besides the file's own name, so a file with a single name gives 0.
  EXPECT_EQ(otherNamesOfSaveFile(files), 0U);
  std::filesystem::create_hard_link("save.dat", "elsewhere/register");
  // A second hard link does not stop a save. It is counted apart from the check, because the other
  // name would go on naming the old file once a new one takes its place.
  EXPECT_FALSE(probeSaveByMakingAFile(files, false).failed());
  EXPECT_EQ(otherNamesOfSaveFile(files), 1U);
}

// Lines that load, but that the save would write back differently: the file
// is kept as save.dat.bak at the next save, after one warning at the load.
struct RewrittenCase {
  const char* what;
  std::string content;
  // One warning stands for the whole file. It names the first rewritten line, what was read and
  // what will be written, and the optional last number counts the further lines.
  LoadWarning warning;
  std::string saved;
  friend void PrintTo(const RewrittenCase& c, std::ostream* os) { *os << c.what; }
};

class RewrittenLineTest : public SaveFileTest, public testing::WithParamInterface<RewrittenCase> {};

TEST_P(RewrittenLineTest, WarnsOnceAndKeepsTheOldBytesAtTheSave) {
  load(GetParam().content);
  EXPECT_EQ(loaded.damage, LoadOutcome::kRewritten);
  EXPECT_EQ(warnings, std::vector<LoadWarning>{GetParam().warning});
  // Passes on the answer of the load, so this also shows that kRewritten alone is enough for the
  // old file to be kept.
  ASSERT_FALSE(saveHomes(files, homes, mustKeepOldFile(loaded)).failed());
  EXPECT_EQ(readFile("save.dat.bak"), GetParam().content);
  EXPECT_EQ(readFile("save.dat"), GetParam().saved);
}

// The last three lines of a stable's record, which stay the same while the two numbers before them
// vary.
const std::string kStableRest = "Barn\nPonies\n6\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RewrittenLineTest,
    testing::Values(
        RewrittenCase{"yes/no in capitals", "1\nKENNEL\nYes\nno\nRex\nDogs\n2\n",
                      rewritten(3, "Yes", "no"), "1\nKENNEL\nno\nno\nRex\nDogs\n2\n"},
        RewrittenCase{"integer as a word", "1\nSTABLE\nsix\n250\n" + kStableRest,
                      rewritten(3, "six", "0"), "1\nSTABLE\n0\n250\n" + kStableRest},
        RewrittenCase{"integer before text", "1\nSTABLE\n400\n250\nBarn\nPonies\n12abc\n",
                      rewritten(7, "12abc", "12"), "1\nSTABLE\n400\n250\nBarn\nPonies\n12\n"},
        RewrittenCase{"integer with leading zeros", "1\nSTABLE\n400\n007\n" + kStableRest,
                      rewritten(4, "007", "7"), "1\nSTABLE\n400\n7\n" + kStableRest},
        RewrittenCase{"integer beyond the range", "1\nSTABLE\n99999999999\n250\n" + kStableRest,
                      rewritten(3, "99999999999", "2147483647"),
                      "1\nSTABLE\n2147483647\n250\n" + kStableRest},
        RewrittenCase{"real with more than six digits", "1\nWEB\n2\n3.14159265\nWeb\nDoor\n1\n",
                      rewritten(4, "3.14159265", "3.14159"), "1\nWEB\n2\n3.14159\nWeb\nDoor\n1\n"},
        RewrittenCase{"real with a trailing zero", "1\nACQUARIUM\n1.50\nno\nTank\nFish\n3\n",
                      rewritten(3, "1.50", "1.5"), "1\nACQUARIUM\n1.5\nno\nTank\nFish\n3\n"},
        RewrittenCase{"count line with text", "1 home\nSTABLE\n400\n250\n" + kStableRest,
                      rewritten(1, "1 home", "1"), "1\nSTABLE\n400\n250\n" + kStableRest},
        RewrittenCase{"negative count", "-2\n", rewritten(1, "-2", "0"), "0\n"},
        RewrittenCase{"several lines", "1\nKENNEL\nYes\nno\nRex\nDogs\n007\n",
                      rewritten(3, "Yes", "no", 1), "1\nKENNEL\nno\nno\nRex\nDogs\n7\n"},
        RewrittenCase{"count line first of several", "01\nKENNEL\nYes\nYES\nRex\nDogs\n2\n",
                      rewritten(1, "01", "1", 2), "1\nKENNEL\nno\nno\nRex\nDogs\n2\n"},
        RewrittenCase{"CR LF line ends", "1\r\nKENNEL\r\nYes\r\nno\r\nRex\r\nDogs\r\n2\r\n",
                      rewritten(3, "Yes", "no"), "1\nKENNEL\nno\nno\nRex\nDogs\n2\n"}),
    NamedByWhat());

// What is not a regular file is never read: a folder, a FIFO (which would
// block), a link to either. The load says why and loads nothing.
TEST_F(SaveFileTest, RefusesWhatIsNotARegularFile) {
  std::filesystem::create_directory("folder");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const char* target : {"folder", "fifo"}) {
    // Takes away the link of the turn before and not its target. On the first turn there is
    // nothing to remove, which is no error.
    std::filesystem::remove("save.dat");
    std::filesystem::create_symlink(target, "save.dat");
    LoadOutcome refused = loadHomes(files, homes);
    EXPECT_EQ(refused.readFailure.kind, FileError::kNotRegularFile) << target;
    // Here the answer is yes, unlike for a missing file: something is at the name, and it cannot
    // be read as a register.
    EXPECT_TRUE(mustNotUse(refused)) << target;
    EXPECT_TRUE(homes.empty());
  }
}

TEST_F(SaveFileTest, DanglingLinkIsAMissingFile) {
  std::filesystem::create_symlink("elsewhere", "save.dat");
  LoadOutcome missing = loadHomes(files, homes);
  EXPECT_EQ(missing.readFailure.kind, FileError::kMissing);
  // Nothing is lost by going on, since a save can create the file that the link names.
  EXPECT_FALSE(mustNotUse(missing));
}

TEST_F(SaveFileTest, SaveBoundToFailIsFoundBeforehand) {
  EXPECT_FALSE(probeSaveByMakingAFile(files, false).failed());
  // The checks build on each other. The second asks for a backup and meets this folder. The third
  // asks for none, so its failure comes from save.dat, which is a folder by then.
  std::filesystem::create_directory("save.dat.bak");
  FileError backup = probeSaveByMakingAFile(files, true);
  EXPECT_EQ(backup.kind, FileError::kNotRegularFile);
  EXPECT_TRUE(backup.keepingBackup);
  std::filesystem::create_directory("save.dat");
  EXPECT_EQ(findingOf(probeSaveByMakingAFile(files, false)), "not regular");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2)
      << "the check leaves no file behind";
}

// save.dat's links are followed when it is held: the file that they name is
// replaced, and they stay.
TEST_F(SaveFileTest, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  std::filesystem::create_directory("real");
  writeFile("real/register", kSaved);
  std::filesystem::create_symlink("real/register", "save.dat");
  EXPECT_FALSE(probeSaveByMakingAFile(files, false).failed());
  ASSERT_FALSE(saveHomes(files, homes, false).failed());
  // Removes the link and leaves real/register with its new content. The next link points at
  // nothing, and the save creates its target.
  std::filesystem::remove("save.dat");
  std::filesystem::create_symlink("elsewhere", "save.dat");
  EXPECT_FALSE(probeSaveByMakingAFile(files, false).failed());
  ASSERT_FALSE(saveHomes(files, homes, false).failed());
  EXPECT_EQ(everyFile(), (std::vector<std::string>{"elsewhere: 0\n", "real/", "real/register: 0\n",
                                                   "save.dat -> elsewhere"}));
}

// Once held, save.dat is not looked up again: a link put at its name during
// the run is never followed, and the backup holds the bytes that were read.
TEST_F(SaveFileTest, LinkSwappedInDuringTheRunIsNeitherCopiedNorWritten) {
  writeFile("save.dat", kDamaged);
  HeldSaveFile held;
  ASSERT_FALSE(holdSaveFile(files, held).failed());
  // Reads through the held file and not by name, so the bytes loaded are those that the backup
  // will be made from.
  loaded = loadHomes(*held.file, homes);
  ASSERT_TRUE(mustKeepOldFile(loaded));
  writeFile("private", "the user's own");
  std::filesystem::remove("save.dat");
  std::filesystem::create_symlink("private", "save.dat");
  // The save is refused because a link now stands where the held file was. The backup has been
  // made by then, from the held file, so the damaged bytes are kept although their name is gone.
  EXPECT_EQ(findingOf(saveHomes(files, held, homes, true)), "link");
  EXPECT_EQ(everyFile(), (std::vector<std::string>{"private: the user's own", "save.dat -> private",
                                                   "save.dat.bak: " + kDamaged}));
}

TEST_F(SaveFileTest, HeldFileIsTheOneThatALinkNamedWhenItWasHeld) {
  writeFile("first", kSaved);
  writeFile("second", "the user's own");
  std::filesystem::create_symlink("first", "save.dat");
  HeldSaveFile held;
  ASSERT_FALSE(holdSaveFile(files, held).failed());
  // The link is followed once, when the file is held. Pointing it elsewhere afterwards changes
  // nothing, so the save goes to first and succeeds.
  EXPECT_EQ(held.target, "first");
  std::filesystem::remove("save.dat");
  std::filesystem::create_symlink("second", "save.dat");
  ASSERT_FALSE(saveHomes(files, held, homes, false).failed());
  EXPECT_EQ(readFile("first"), "0\n");
  EXPECT_EQ(readFile("second"), "the user's own");
}

// The folder of the file that save.dat names is held too: a folder put at
// its path during the run is never written in, and the journal and the new
// file are made in the folder held.
TEST_F(SaveFileTest, FolderSwappedInDuringTheRunIsNeverWrittenIn) {
  std::filesystem::create_directory("real");
  writeFile("real/register", kDamaged);
  std::filesystem::create_symlink("real/register", "save.dat");
  HeldSaveFile held;
  ASSERT_FALSE(holdSaveFile(files, held).failed());
  // The held folder keeps its identity under its new name, so the save lands in moved. No home was
  // loaded and no backup was asked for, hence the bare "0".
  std::filesystem::rename("real", "moved");
  std::filesystem::create_directory("real");
  writeFile("real/register", "the user's own");
  ASSERT_FALSE(saveHomes(files, held, homes, false).failed());
  EXPECT_EQ(everyFile(), (std::vector<std::string>{"moved/", "moved/register: 0\n", "real/",
                                                   "real/register: the user's own",
                                                   "save.dat -> real/register"}));
}

// The load names the file by the id of its very bytes, however many reads
// they take and whatever lies after the records: the journal's marks are
// matched against it, and a wrong id would recover homes twice.
TEST_F(SaveFileTest, ContentIdIsThatOfTheFilesBytes) {
  // This record takes 38 bytes, so 6000 of them and the count line make 228005 bytes, above the
  // 196608 asserted below.
  std::string coop = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
  std::string big = "6000\n";
  for (int i = 0; i < 6000; ++i) {
    big += coop;
  }
  ASSERT_GT(big.size(), size_t{3} << 16) << "over several reads";
  // The second text ends in a long line that belongs to no record. Its bytes must enter the size
  // and the hash all the same, even though they yield no home.
  for (const std::string& content :
       {big, big + "left over\n" + std::string(70000, 'x'), "1\n" + coop + "left over\n"}) {
    load(content);
    EXPECT_EQ(loaded.content.size, content.size());
    EXPECT_EQ(loaded.content.hash, contentIdOf(content).hash) << content.size() << " bytes";
    releaseHomes(homes);
    homes.clear();
  }
}

}  // namespace
