#include "storage/save_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/listing.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"
#include "working_directory.h"

namespace {

const char kExampleFile[] =
    "3\n"
    "KENNEL\nyes\nno\nNorth kennel\nTwo dogs, heated floor\n2\n"
    "STABLE\n400\n250\nOld barn\nStalls for the ponies\n6\n"
    "ACQUARIUM\n123.457\nyes\nReef tank\nSalt water\n40\n";

// Each test works in a fresh directory and owns the homes that it loads.
class SaveFileTest : public testing::Test {
 protected:
  ~SaveFileTest() override { releaseHomes(homes); }

  // Loads `content` as save.dat; returns the listing of what was loaded.
  std::string load(const std::string& content) {
    writeFile("save.dat", content);
    testing::internal::CaptureStderr();
    loadedWhole = loadHomes(homes);
    warnings = testing::internal::GetCapturedStderr();
    return descriptions();
  }

  std::string descriptions() const {
    std::string text;
    for (const Habitat* home : homes) {
      text += home->toString() + "\n\n";
    }
    return text;
  }

  ScratchWorkingDirectory directory;
  HomeList homes;
  bool loadedWhole = false;
  std::string warnings;
};

TEST_F(SaveFileTest, WritesTheCountThenARecordPerHomeInListOrder) {
  homes = {new Kennel("North kennel", "Two dogs, heated floor", 2, true, false),
           new Stable("Old barn", "Stalls for the ponies", 6, 400, 250),
           new Acquarium("Reef tank", "Salt water", 40, 123.4567, true)};
  ASSERT_TRUE(saveHomes(homes, false));
  EXPECT_EQ(readFile("save.dat"), kExampleFile);
}

TEST_F(SaveFileTest, EmptyRegisterIsTheSingleLineZeroAndLoadsNothing) {
  ASSERT_TRUE(saveHomes(homes, false));
  EXPECT_EQ(readFile("save.dat"), "0\n");
  EXPECT_EQ(load("0\n"), "");
  EXPECT_TRUE(loadedWhole);
}

TEST_F(SaveFileTest, MissingFileLoadsNothingAndSaysNothing) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(loadHomes(homes));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(homes.empty());
}

TEST_F(SaveFileTest, RoundTripKeepsKindsOrderAndFieldsWithRealsAtSixDigits) {
  HomeList saved{new Web("  Corner  ", "", -1, 2.3456789e6, 3.14159265),
                 new Coop("", " Behind the barn ", 0, -3, 2147483647),
                 new Acquarium("Tank", "Fresh water", 5, 2.0, false),
                 new Kennel("Rex", "Dogs", 2, false, true),
                 new Stable("Barn", "Ponies", 6, 0, -250),
                 new Web("Tiny", "Window", 1, 0.00001, 0.1)};
  ASSERT_TRUE(saveHomes(saved, false));
  std::string firstSave = readFile("save.dat");
  releaseHomes(saved);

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
  EXPECT_TRUE(loadedWhole);
  EXPECT_EQ(warnings, "");
  ASSERT_TRUE(saveHomes(homes, false));
  EXPECT_EQ(readFile("save.dat"), firstSave) << "the saved text is stable";
}

TEST_F(SaveFileTest, CountLineAcceptsTextAfterTheNumber) {
  std::string records = std::string(kExampleFile).substr(2);
  load("3 homes\n" + records);
  EXPECT_EQ(homes.size(), 3u);
  EXPECT_TRUE(loadedWhole);
}

TEST_F(SaveFileTest, NumberLinesTakeTheLeadingNumberAndDefaultToZero) {
  EXPECT_EQ(load("1\nSTABLE\n12 kg\nnone\nBarn\nStalls\n99999999999\n"),
            Stable("Barn", "Stalls", 2147483647, 12, 0).toString() + "\n\n");
  EXPECT_TRUE(loadedWhole);
}

TEST_F(SaveFileTest, YesNoLinesAreTrueOnlyForExactlyYes) {
  EXPECT_EQ(load("2\nKENNEL\nYes\nyes\n\n\n0\nACQUARIUM\n1.5\nyes \n\n\n0\n"),
            Kennel("", "", 0, false, true).toString() + "\n\n" +
                Acquarium("", "", 0, 1.5, false).toString() + "\n\n");
}

TEST_F(SaveFileTest, CrLfLineEndsLoadTheSame) {
  std::string crlf;
  for (char c : std::string(kExampleFile)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  std::string fromLf = load(kExampleFile);
  releaseHomes(homes);
  homes.clear();
  EXPECT_EQ(load(crlf), fromLf);
  EXPECT_TRUE(loadedWhole);
}

// The reader takes a carriage return before a line feed for part of a CR LF
// line end, so a text that ends in one loses it at the next load.
TEST_F(SaveFileTest, TextEndingInACarriageReturnLosesItAtTheNextLoad) {
  homes = {new Coop("Hen house\r", "\r\r", 1, 2, 3)};
  ASSERT_TRUE(saveHomes(homes, false));
  releaseHomes(homes);
  homes.clear();
  EXPECT_EQ(load(readFile("save.dat")), Coop("Hen house", "\r", 1, 2, 3).toString() + "\n\n");
  EXPECT_TRUE(loadedWhole);
}

TEST_F(SaveFileTest, LastLineWithoutLineEndStillCounts) {
  load("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12");
  EXPECT_EQ(descriptions(), Coop("Hen house", "Behind the barn", 12, 3, 4).toString() + "\n\n");
  EXPECT_TRUE(loadedWhole);
  EXPECT_EQ(warnings, "");
}

TEST_F(SaveFileTest, EmptyFileLoadsNothingWithoutWarning) {
  EXPECT_EQ(load(""), "");
  EXPECT_TRUE(loadedWhole);
  EXPECT_EQ(warnings, "");
}

// Files whose content the load cannot wholly turn into homes: what is loaded,
// and the one warning that says where and what was left.
struct DamagedCase {
  const char* what;
  std::string content;
  size_t homesLoaded;
  std::string warning;
  friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }
};

class DamagedFileTest : public SaveFileTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, LoadsWhatPrecedesTheDamageAndWarnsOnce) {
  load(GetParam().content);
  EXPECT_EQ(homes.size(), GetParam().homesLoaded);
  EXPECT_FALSE(loadedWhole);
  EXPECT_EQ(warnings, "habitats: warning: save.dat:" + GetParam().warning +
                          "; the file will be kept as save.dat.bak when the register is saved\n");
}

const std::string kKennelRecord = "KENNEL\nyes\nno\nRex\nDogs\n2\n";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(
        DamagedCase{"count below the records",
                    "2\n" + kKennelRecord + kKennelRecord + kKennelRecord, 2,
                    "14: line 1 counts 2 homes; the lines from here on were not loaded"},
        DamagedCase{"zero count over records", "0\n" + kKennelRecord, 0,
                    "2: line 1 counts 0 homes; the lines from here on were not loaded"},
        DamagedCase{"negative count over records", "-2\n" + kKennelRecord, 0,
                    "2: line 1 counts 0 homes; the lines from here on were not loaded"},
        DamagedCase{"count line without a number", "three\n" + kKennelRecord, 0,
                    "2: line 1 counts 0 homes; the lines from here on were not loaded"},
        DamagedCase{
            "unknown tag", "3\n" + kKennelRecord + "kennel\nyes\nno\nA\nB\n1\n" + kKennelRecord, 1,
            "8: unknown kind of home \"kennel\"; this record and all after it were not loaded"},
        DamagedCase{
            "tag with a blank", "1\nWEB \n1\n1\nA\nB\n1\n", 0,
            "2: unknown kind of home \"WEB \"; this record and all after it were not loaded"},
        DamagedCase{"file ends before the count", "3\n" + kKennelRecord, 1,
                    "8: the file ends after 1 of the 3 homes it counts"},
        DamagedCase{"file ends inside a record", "2\n" + kKennelRecord + "STABLE\n400\n250\nBarn\n",
                    1, "8: the file ends inside this record, home 2 of 2, which was not loaded"}));

TEST_F(SaveFileTest, KeepingTheOldFileCopiesItsBytesBeforeReplacingIt) {
  std::string damaged = "1\n" + kKennelRecord + "left over\n";
  load(damaged);
  ASSERT_FALSE(loadedWhole);
  ASSERT_TRUE(saveHomes(homes, true));
  EXPECT_EQ(readFile("save.dat.bak"), damaged);
  EXPECT_EQ(readFile("save.dat"), "1\n" + kKennelRecord);
}

TEST_F(SaveFileTest, FailedSaveLeavesTheFileAndSaysWhy) {
  std::filesystem::create_directory("save.dat");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(saveHomes(homes, false));
  std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error.rfind("habitats: cannot save save.dat: ", 0), 0u) << error;
  EXPECT_TRUE(std::filesystem::is_directory("save.dat"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1)
      << "no temporary file is left";
}

TEST_F(SaveFileTest, FailedBackupFailsTheSaveAndKeepsTheFile) {
  std::string damaged = "1\n" + kKennelRecord + "left over\n";
  load(damaged);
  std::filesystem::create_directory("save.dat.bak");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(saveHomes(homes, true));
  std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error.rfind("habitats: cannot save save.dat: keeping its old content as save.dat.bak "
                        "failed: ",
                        0),
            0u)
      << error;
  EXPECT_EQ(readFile("save.dat"), damaged);
}

}  // namespace
