/*
 * Checks the text by which an older journal names a save file: header and marks are written,
 * parsed back, and told apart from newer lines and other text. Then a parsed mark is matched with
 * a file's present state. The tests share three constant samples and vary copies of them.
 */
#include "storage/run/older_journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/run/journal_records.h"

namespace {

const SavedFile kExtended = {2049, 100, 27, 1766400000, 5, false, 0};
const SavedFile kSave = {2049, 200, 81, 1766400100, 7, false, 0};
// The same first two numbers as kExtended, so that a copy of kExtended given size 29 stands for
// this file after a save in place.
const SavedFile kInPlace = {2049, 100, 29, 0, 0, true, 0x0badf00d};

TEST(OlderJournalTest, HeaderAndMarksNameTheFile) {
  EXPECT_EQ(olderHeaderLine(kExtended), "extends 2049 100 27 1766400000.000000005");
  EXPECT_EQ(olderSaveMark(kSave), "saved 2049 200 81 1766400100.000000007\n");
  EXPECT_EQ(olderSaveMark(kInPlace), "written 2049 100 29 0badf00d\n");
}

TEST(OlderJournalTest, ReadsWhatItWrites) {
  EXPECT_EQ(parseOlderHeaderLine(olderHeaderLine(kExtended)), kExtended);
  // One more field is allowed and leaves no trace in the result; two more are refused, as the next
  // test shows.
  EXPECT_EQ(parseOlderHeaderLine(olderHeaderLine(kExtended) + " 3"), kExtended);
  EXPECT_EQ(parseOlderMark(olderSaveMark(kSave)), kSave);
  EXPECT_EQ(parseOlderMark(olderSaveMark(kInPlace)), kInPlace);
}

TEST(OlderJournalTest, ReadsNothingElse) {
  EXPECT_EQ(parseOlderHeaderLine(journalHeaderLine({27, 0x0123456789abcdef})), std::nullopt);
  EXPECT_EQ(parseOlderHeaderLine(olderHeaderLine(kExtended) + " 3 4"), std::nullopt);
  EXPECT_EQ(parseOlderMark(saveMark({81, 0xfedcba9876543210})), std::nullopt);
  EXPECT_EQ(parseOlderMark(olderSaveMark(kSave) + "x"), std::nullopt);
  EXPECT_EQ(parseOlderMark("KENNEL\nyes\nno\nRex\nDogs\n2\n"), std::nullopt);
}

// A new file is told by its identity, size and time; a file rewritten in
// place keeps its time, so it is told by the CRC-32 of its bytes.
TEST(OlderJournalTest, MarkNamesTheFileAsItIsNow) {
  // No CRC is needed here, since kSave is not a save in place.
  EXPECT_TRUE(isOlderSaveFile(kSave, kSave, std::nullopt));
  SavedFile touched = kSave;
  touched.nanoseconds += 1;
  EXPECT_FALSE(isOlderSaveFile(kSave, touched, std::nullopt));
  SavedFile rewritten = kExtended;
  rewritten.size = kInPlace.size;
  EXPECT_TRUE(isOlderSaveFile(kInPlace, rewritten, kInPlace.crc));
  EXPECT_FALSE(isOlderSaveFile(kInPlace, rewritten, kInPlace.crc + 1));
  // Identity and size fit, but without a CRC a mark of a save in place is never matched.
  EXPECT_FALSE(isOlderSaveFile(kInPlace, rewritten, std::nullopt));
}

// save.dat's bytes are read again only where an older mark of a save in
// place may name it.
TEST(OlderJournalTest, SaveFileIsReadOnlyForAnOlderMarkOfASaveInPlaceThatMayBeIt) {
  const char kRex[] = "KENNEL\nyes\nno\nRex\nDogs\n2\n";
  const char kContent[] = "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n";
  SavedFile now = kExtended;
  now.size = kInPlace.size;
  SavedFile otherSize = kInPlace;
  otherSize.size += 1;
  // Only the mark varies between the calls; the header is a newer one throughout.
  auto needs = [&now, &kRex](const std::string& mark) {
    return needsSaveFileCrc({true, false, "", "extends 27 0123456789abcdef", 0, {kRex, mark}, 0},
                            now);
  };
  EXPECT_TRUE(needs(olderSaveMark(kInPlace)));
  // Size 30 against the file's 29 already rules the mark out, so no bytes need reading.
  EXPECT_FALSE(needs(olderSaveMark(otherSize)));
  EXPECT_FALSE(needs(olderSaveMark(kSave)));
  EXPECT_FALSE(needs(inPlaceMark(contentIdOf(kContent), kContent)));
}

}  // namespace
