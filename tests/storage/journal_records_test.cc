#include "storage/journal_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/register_text.h"

namespace {

const char kRex[] = "KENNEL\nyes\nno\nRex\nDogs\n2\n";
const char kHens[] = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
const char kRose[] = "STABLE\n400\n250\nRose\nOld barn\n6\n";

// The save.dat that the journal extends, a new one that a save made, and
// save.dat rewritten in place.
const SavedFile kExtended = {2049, 100, 27, 1766400000, 5, false, 0};
const SavedFile kNewSave = {2049, 200, 81, 1766400100, 7, false, 0};
const SavedFile kInPlace = {2049, 100, 29, 0, 0, true, 0x0badf00d};

SaveFileNow saveFileNow(const SavedFile& file, std::optional<uint32_t> crc = std::nullopt) {
  return {true, file, crc};
}

// save.dat as the save in place left it: its identity, and the CRC-32 of its
// bytes read.
SaveFileNow inPlaceNow(uint32_t crc) {
  SavedFile file = kExtended;
  file.size = kInPlace.size;
  file.seconds = 1766400200;
  return saveFileNow(file, crc);
}

// What the recovery makes of a journal, against save.dat as it is now.
struct RecoveryCase {
  const char* what;
  std::string header;
  std::vector<std::string> records;
  SaveFileNow saveFile;
  std::vector<std::string> unsaved;  // the records of the homes to recover
  bool changed;
  size_t leftOut;
  friend void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.what; }
};

class RecoveryTest : public testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryTest, RecoversTheHomesThatSaveDatDoesNotHold) {
  JournalText text{true, GetParam().header, GetParam().records, 0};
  JournalRecords found = readJournalRecords(text, GetParam().saveFile);
  EXPECT_TRUE(found.known);
  std::string expected = std::to_string(GetParam().unsaved.size()) + "\n";
  for (const std::string& record : GetParam().unsaved) {
    expected += record;
  }
  EXPECT_EQ(saveFileText(found.unsaved), expected);
  EXPECT_EQ(found.changed, GetParam().changed);
  EXPECT_EQ(found.leftOut, GetParam().leftOut);
  releaseHomes(found.unsaved);
}

const std::string kHeader = journalHeaderLine(kExtended);

INSTANTIATE_TEST_SUITE_P(
    Journals, RecoveryTest,
    testing::Values(RecoveryCase{"no mark, save.dat as it was",
                                 kHeader,
                                 {kRex, kHens},
                                 saveFileNow(kExtended),
                                 {kRex, kHens},
                                 false,
                                 0},
                    RecoveryCase{"no mark, save.dat changed since",
                                 kHeader,
                                 {kRex},
                                 saveFileNow(kNewSave),
                                 {kRex},
                                 true,
                                 0},
                    RecoveryCase{
                        "no mark, save.dat gone", kHeader, {kRex}, SaveFileNow(), {kRex}, true, 0},
                    RecoveryCase{"the mark of the save that save.dat is",
                                 kHeader,
                                 {kRex, saveMark(kNewSave), kHens},
                                 saveFileNow(kNewSave),
                                 {kHens},
                                 false,
                                 0},
                    RecoveryCase{"two marks, save.dat the first",
                                 kHeader,
                                 {kRex, saveMark(kNewSave), kHens,
                                  saveMark({2049, 300, 9, 1, 2, false, 0}), kRose},
                                 saveFileNow(kNewSave),
                                 {kHens, kRose},
                                 false,
                                 0},
                    RecoveryCase{"a mark of a save that save.dat is not",
                                 kHeader,
                                 {kRex, saveMark(kNewSave), kHens},
                                 saveFileNow(kExtended),
                                 {kRex, kHens},
                                 false,
                                 0},
                    RecoveryCase{"a mark whose time alone differs",
                                 kHeader,
                                 {kRex, saveMark({2049, 200, 81, 1766400100, 8, false, 0}), kHens},
                                 saveFileNow(kNewSave),
                                 {kRex, kHens},
                                 true,
                                 0},
                    RecoveryCase{"the mark of a save in place, its bytes read back",
                                 kHeader,
                                 {kRex, saveMark(kInPlace), kHens},
                                 inPlaceNow(kInPlace.crc),
                                 {kHens},
                                 false,
                                 0},
                    RecoveryCase{"the mark of a save in place, other bytes there",
                                 kHeader,
                                 {kRex, saveMark(kInPlace), kHens},
                                 inPlaceNow(kInPlace.crc ^ 1),
                                 {kRex, kHens},
                                 true,
                                 0},
                    RecoveryCase{"the mark of a save in place, the bytes unread",
                                 kHeader,
                                 {kRex, saveMark(kInPlace), kHens},
                                 saveFileNow(inPlaceNow(0).file),
                                 {kRex, kHens},
                                 true,
                                 0},
                    RecoveryCase{"a record that is no home",
                                 kHeader,
                                 {kRex, "KENNEL\nyes\n", kHens},
                                 saveFileNow(kExtended),
                                 {kRex, kHens},
                                 false,
                                 1},
                    RecoveryCase{"a header that an older run wrote, with the count of homes",
                                 kHeader + " 1",
                                 {kRex},
                                 saveFileNow(kExtended),
                                 {kRex},
                                 false,
                                 0}));

TEST(JournalRecordsTest, HeaderOfAnotherShapeIsNoJournalOfHabitats) {
  for (std::string header :
       {"", "extends 1 2 3", "extends 1 2 3 4.5 6 7", "extends 1 2 3 4.5x", "saved 1 2 3 4.5"}) {
    JournalRecords found = readJournalRecords({true, header, {kRex}, 0}, saveFileNow(kExtended));
    EXPECT_FALSE(found.known) << header;
    EXPECT_TRUE(found.unsaved.empty()) << header;
  }
}

TEST(JournalRecordsTest, RecordsThatTheFormatLeftOutAreCounted) {
  JournalRecords found =
      readJournalRecords({true, kHeader, {kRex, "no home"}, 2}, saveFileNow(kExtended));
  EXPECT_EQ(found.leftOut, 3U);
  releaseHomes(found.unsaved);
}

// save.dat's bytes are read only where a mark of a save in place may name it.
TEST(JournalRecordsTest, SaveFileIsReadOnlyForAMarkOfASaveInPlaceThatMayBeIt) {
  SavedFile now = inPlaceNow(0).file;
  SavedFile otherSize = kInPlace;
  otherSize.size += 1;
  EXPECT_TRUE(needsSaveFileCrc({true, kHeader, {kRex, saveMark(kInPlace)}, 0}, now));
  EXPECT_FALSE(needsSaveFileCrc({true, kHeader, {kRex, saveMark(otherSize)}, 0}, now));
  EXPECT_FALSE(needsSaveFileCrc({true, kHeader, {kRex, saveMark(kNewSave)}, 0}, kNewSave));
  EXPECT_FALSE(needsSaveFileCrc({true, kHeader, {kRex}, 0}, now));
}

TEST(JournalRecordsTest, HeaderAndMarksNameTheFileInFull) {
  EXPECT_EQ(journalHeaderLine(kExtended), "extends 2049 100 27 1766400000.000000005");
  EXPECT_EQ(saveMark(kNewSave), "saved 2049 200 81 1766400100.000000007\n");
  EXPECT_EQ(saveMark(kInPlace), "written 2049 100 29 0badf00d\n");
}

}  // namespace
