/*
 * Checks the save format on text held in memory, with no file involved. A byte source is cut into
 * pieces by recordPiecesOf, parseSaveFile turns the pieces into homes and an outcome with
 * warnings, and saveFileText turns the homes back into text. The cases cover how single lines are
 * read, which content counts as rewritten, damaged or partly written, and where the warnings
 * point. The last tests vary the size of the reads, because neither the homes nor the line numbers
 * may depend on where a read ends.
 */
#include "storage/formats/save_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "case_names.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/home_list.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "storage/load_warnings.h"
#include "storage/register_text.h"

namespace {

// The count line is exactly two bytes long, which the test of the count line relies on when it
// cuts it off.
const char kExampleFile[] =
    "3\n"
    "KENNEL\nyes\nno\nNorth kennel\nTwo dogs, heated floor\n2\n"
    "STABLE\n400\n250\nOld barn\nStalls for the ponies\n6\n"
    "ACQUARIUM\n123.457\nyes\nReef tank\nSalt water\n40\n";

const std::string kKennelRecord = "KENNEL\nyes\nno\nRex\nDogs\n2\n";

// Puts a carriage return before every line feed. One that is already in the text stays, so a line
// that ended in a carriage return then ends in two.
std::string withCrLf(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return crlf;
}

// Each test parses a save file held in memory and owns the homes it loads.
class SaveFormatTest : public testing::Test {
 protected:
  ~SaveFormatTest() override { releaseHomes(homes); }

  // Parses `content`; returns the listing of what was loaded.
  std::string load(const std::string& content) { return loadFrom(recordPiecesOf(content)); }

  // Starts from an empty list each time, so a test may load repeatedly. The parser adds to the
  // list it is given, and without this the homes of the load before would be listed too.
  std::string loadFrom(const PieceSource& pieces) {
    releaseHomes(homes);
    homes.clear();
    loaded = parseSaveFile(pieces, homes);
    warnings = loaded.warnings;
    return descriptions();
  }

  std::string descriptions() const { return descriptionsOf(homes); }
  std::string saved() const { return saveFileText(homes); }

  HomeList homes;
  LoadOutcome loaded;
  std::vector<LoadWarning> warnings;
};

TEST_F(SaveFormatTest, CountLineAcceptsTextAfterTheNumber) {
  // Drops "3\n" and keeps the three records, so that another count line can be put before them.
  std::string records = std::string(kExampleFile).substr(2);
  load("3 homes\n" + records);
  EXPECT_EQ(homes.size(), 3U);
  EXPECT_EQ(loaded.damage, LoadOutcome::kRewritten) << "the save writes the count alone";
}

TEST_F(SaveFormatTest, NumberLinesTakeTheLeadingNumberAndDefaultToZero) {
  // "12 kg" gives 12, "none" gives 0, and 99999999999 is held to 2147483647. The two numbers at
  // the top of the record are the last constructor arguments, and the bottom one is the third.
  EXPECT_EQ(load("1\nSTABLE\n12 kg\nnone\nBarn\nStalls\n99999999999\n"),
            Stable("Barn", "Stalls", 2147483647, 12, 0).toString() + "\n\n");
}

TEST_F(SaveFormatTest, YesNoLinesAreTrueOnlyForExactlyYes) {
  // A capital letter or a trailing blank is enough to make the value false: "Yes" and "yes " are
  // both no. The empty lines are the name and the description, so they must not be skipped.
  EXPECT_EQ(load("2\nKENNEL\nYes\nyes\n\n\n0\nACQUARIUM\n1.5\nyes \n\n\n0\n"),
            Kennel("", "", 0, false, true).toString() + "\n\n" +
                Acquarium("", "", 0, 1.5, false).toString() + "\n\n");
}

TEST_F(SaveFormatTest, CrLfLineEndsLoadTheSame) {
  // Kept as text, since the next load releases the homes behind it.
  std::string fromLf = load(kExampleFile);
  EXPECT_EQ(load(withCrLf(kExampleFile)), fromLf);
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
}

// A carriage return is part of a line end only just before a line feed, or
// at the very end of the file; any other stays in the text.
TEST_F(SaveFormatTest, CarriageReturnsAreDroppedOnlyAtTheEndOfALine) {
  // "Hen\r\r\n" loses one carriage return and keeps the other, and the one before "three" stays.
  // The last line is "12\r" with no line feed. Its carriage return is dropped as well, or the line
  // would differ from the 12 written back and count as rewritten.
  EXPECT_EQ(load("1\r\nCOOP\r\n3\r\n4\r\nHen\r\r\n\rthree \r\n12\r"),
            Coop("Hen\r", "\rthree ", 12, 3, 4).toString() + "\n\n");
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
}

// Every form of value that the save writes reads back as the same line.
TEST_F(SaveFormatTest, ValuesAsTheSaveWritesThemAreNotRewritten) {
  // The exponent forms matter here: 1e-05 and 2.34568e+06 have to match the text of the save
  // character for character, or a file just saved would be reported as rewritten.
  load(
      "3\nSTABLE\n-3\n0\nBarn\n\n2147483647\nWEB\n1e-05\n2.34568e+06\nWeb\nDoor\n-1\n"
      "ACQUARIUM\n2.5\nno\n \n \n0\n");
  EXPECT_EQ(homes.size(), 3U);
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SaveFormatTest, LastLineWithoutLineEndStillCounts) {
  // The missing line feed does not make the file partly written, because the record has all its
  // lines.
  load("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12");
  EXPECT_EQ(descriptions(), Coop("Hen house", "Behind the barn", 12, 3, 4).toString() + "\n\n");
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SaveFormatTest, EmptyFileLoadsNothingWithoutWarning) {
  // No bytes at all is not the same as an empty first line, which is damage for want of a count.
  EXPECT_EQ(load(""), "");
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
  EXPECT_TRUE(warnings.empty());
}

// Files whose content the load cannot wholly turn into homes: what is loaded,
// and the one warning that says where and what was left.
struct DamagedCase {
  const char* what;
  std::string content;
  size_t homesLoaded;
  // kPartlyWritten is for a file that stops before its count is reached, kDamaged for content that
  // does not fit.
  LoadOutcome::Damage damage;
  LoadWarning warning;
  friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }
};

class DamagedFileTest : public SaveFormatTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, LoadsWhatPrecedesTheDamageAndWarnsOnce) {
  load(GetParam().content);
  EXPECT_EQ(homes.size(), GetParam().homesLoaded);
  EXPECT_EQ(loaded.damage, GetParam().damage);
  EXPECT_EQ(warnings, std::vector<LoadWarning>{GetParam().warning});
}

// Tags must match exactly, so "kennel" and "WEB " are unknown, and the good record after an
// unknown tag is not loaded. In stoppedAt the numbers are the line, the homes loaded and the homes
// counted. A negative count is taken as 0, and with records after it the warning is about those
// and not about the count. The UTF-16 texts give their length of 8 because they contain NUL bytes,
// at which a plain C string would end.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(
        DamagedCase{"count below the records",
                    "2\n" + kKennelRecord + kKennelRecord + kKennelRecord, 2, LoadOutcome::kDamaged,
                    pastTheCount(14, 2)},
        DamagedCase{"zero count over records", "0\n" + kKennelRecord, 0, LoadOutcome::kDamaged,
                    pastTheCount(2, 0)},
        DamagedCase{"negative count over records", "-2\n" + kKennelRecord, 0, LoadOutcome::kDamaged,
                    pastTheCount(2, 0)},
        DamagedCase{"count line without a number",
                    "three\n" + kKennelRecord,
                    0,
                    LoadOutcome::kDamaged,
                    {.kind = LoadWarning::kNoCount, .line = 1, .read = "three"}},
        DamagedCase{"empty line before the count",
                    "\n5\n" + kKennelRecord,
                    0,
                    LoadOutcome::kDamaged,
                    {.kind = LoadWarning::kNoCount, .line = 1, .read = ""}},
        // Said once, of the whole file, whichever the byte order.
        DamagedCase{"UTF-16, little-endian",
                    std::string("\xff\xfe"
                                "1\0\r\0\n\0",
                                8),
                    0,
                    LoadOutcome::kDamaged,
                    {.kind = LoadWarning::kUtf16}},
        DamagedCase{"UTF-16, big-endian",
                    std::string("\xfe\xff"
                                "\0"
                                "1\0\r\0\n",
                                8),
                    0,
                    LoadOutcome::kDamaged,
                    {.kind = LoadWarning::kUtf16}},
        DamagedCase{"unknown tag",
                    "3\n" + kKennelRecord + "kennel\nyes\nno\nA\nB\n1\n" + kKennelRecord, 1,
                    LoadOutcome::kDamaged, stoppedAt(LoadWarning::kUnknownKind, 8, 1, 3, "kennel")},
        DamagedCase{"tag with a blank", "1\nWEB \n1\n1\nA\nB\n1\n", 0, LoadOutcome::kDamaged,
                    stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1, "WEB ")},
        DamagedCase{"control bytes in a tag", "1\nWEB\x1b[2J\x07\n1\n1\nA\nB\n1\n", 0,
                    LoadOutcome::kDamaged,
                    stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1, "WEB\x1b[2J\x07")},
        DamagedCase{"C1 controls in a tag, in UTF-8 and as a lone byte, and a letter in UTF-8",
                    "1\nWEB\xc2\x9b"
                    "2J\x9b"
                    "2J\xc3\xa9\n1\n1\nA\nB\n1\n",
                    0, LoadOutcome::kDamaged,
                    stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1,
                              "WEB\xc2\x9b"
                              "2J\x9b"
                              "2J\xc3\xa9")},
        DamagedCase{"a line of NUL bytes", "1\n" + std::string(100000, '\0') + "\n", 0,
                    LoadOutcome::kDamaged,
                    stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1, std::string(100000, '\0'))},
        DamagedCase{"a tag of 60 bytes", "1\n" + std::string(60, 'x') + "\n", 0,
                    LoadOutcome::kDamaged,
                    stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1, std::string(60, 'x'))},
        DamagedCase{"a tag of 61 bytes, kept whole", "1\n" + std::string(61, 'x') + "\n", 0,
                    LoadOutcome::kDamaged,
                    stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1, std::string(61, 'x'))},
        DamagedCase{"file ends before the count", "3\n" + kKennelRecord, 1,
                    LoadOutcome::kPartlyWritten,
                    stoppedAt(LoadWarning::kEndsBeforeRecord, 8, 1, 3)},
        DamagedCase{"file ends inside a record", "3\n" + kKennelRecord + "STABLE\n400\n250\nBarn\n",
                    1, LoadOutcome::kPartlyWritten,
                    stoppedAt(LoadWarning::kEndsInsideRecord, 8, 1, 3)}),
    NamedByWhat());

// The lines after a deleted one no longer fall into records: what they
// become is said, and how many of the counted homes were lost.
TEST_F(SaveFormatTest, LineDeletedFromARecordSaysHowManyHomesWereNotLoaded) {
  load("5\n" + kKennelRecord + "KENNEL\nyes\nRex\nDogs\n2\n" + kKennelRecord + kKennelRecord +
       kKennelRecord);
  EXPECT_EQ(homes.size(), 2U);
  EXPECT_EQ(loaded.damage, LoadOutcome::kDamaged);
  EXPECT_EQ(warnings,
            (std::vector<LoadWarning>{rewritten(10, "Rex", "no", 1),
                                      stoppedAt(LoadWarning::kUnknownKind, 14, 2, 5, "yes")}));
}

// A byte-order mark, which some editors write, is no part of the count
// line; the save writes none, so the file is kept as for a rewritten line.
TEST_F(SaveFormatTest, ByteOrderMarkBeforeTheCountIsSkippedAndWarnedOf) {
  load("\xef\xbb\xbf" + std::string(kExampleFile));
  EXPECT_EQ(homes.size(), 3U);
  EXPECT_EQ(loaded.damage, LoadOutcome::kRewritten);
  // The warning gives the count line as read without the mark, so the 3 is still recognized as the
  // count.
  LoadWarning mark{.kind = LoadWarning::kByteOrderMark, .line = 1, .read = "3"};
  EXPECT_EQ(warnings, std::vector<LoadWarning>{mark});
  EXPECT_EQ(saved(), kExampleFile);
}

TEST_F(SaveFormatTest, FileAsTheProgramWritesItNeedsNoBackupWithEitherLineEnd) {
  for (const std::string& content : {std::string(kExampleFile), withCrLf(kExampleFile)}) {
    load(content);
    EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(homes.size(), 3U);
  }
}

TEST_F(SaveFormatTest, RewrittenLineWarningComesBeforeTheDamageAfterIt) {
  load("2\nKENNEL\nYes\nno\nRex\nDogs\n2\nkennel\n");
  // Damage outranks rewriting in the outcome, while the warnings keep both, in the order of their
  // lines.
  EXPECT_EQ(loaded.damage, LoadOutcome::kDamaged);
  EXPECT_EQ(warnings,
            (std::vector<LoadWarning>{rewritten(3, "Yes", "no"),
                                      stoppedAt(LoadWarning::kUnknownKind, 8, 1, 2, "kennel")}));
}

// A register of many pieces: records that straddle the reads load whole.
TEST_F(SaveFormatTest, LargeRegisterLoadsWholeAcrossItsPieces) {
  std::string content = "30000\n";
  for (int i = 0; i < 30000; ++i) {
    // The running number in two fields makes the records differ, so one that was lost, repeated or
    // out of place would show in the final comparison.
    content += "COOP\n" + std::to_string(i) + "\n4\nHen house " + std::to_string(i) +
               "\nBehind the barn\n12\n";
  }
  loadFrom(recordPiecesOf(readingAtMost(content, 4093), 4093));
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(homes.size(), 30000U);
  EXPECT_EQ(homes.back()->toString(),
            Coop("Hen house 29999", "Behind the barn", 12, 29999, 4).toString());
  EXPECT_EQ(saved(), content);
}

// The list's nodes are made ahead of the homes, some thousands at a time; a
// file cut short leaves none of them empty, after the homes listed before.
TEST_F(SaveFormatTest, FileCutShortPastThousandsOfHomesLeavesNoEmptyNode) {
  std::string content = "1000000\n";
  for (int i = 0; i < 5000; ++i) {
    content += kKennelRecord;
  }
  // The parser is called directly here, as the helper would release this home before the load.
  homes.push_back(new Kennel("First", "Listed before", 1, true, true));
  loaded = parseSaveFile(recordPiecesOf(content), homes);
  EXPECT_EQ(loaded.damage, LoadOutcome::kPartlyWritten);
  // 5000 loaded homes and the one before them, although the count line promises a million.
  ASSERT_EQ(homes.size(), 5001U);
  EXPECT_EQ(std::count(homes.begin(), homes.end(), nullptr), 0);
  EXPECT_EQ(homes.front()->toString(), Kennel("First", "Listed before", 1, true, true).toString());
}

// Whatever the size of the reads, records cut across them load whole and
// warnings name the right lines, with either line end.
TEST_F(SaveFormatTest, RecordsCutAcrossReadsOfAnySizeLoadWhole) {
  std::string record = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
  std::string content = "4\n" + record + record + "COOP\n3\n007\nHen\nBarn\n1\n" + record + "left";
  for (const std::string& text : {content, withCrLf(content)}) {
    // A record takes 38 bytes with line feeds and 44 with CR LF, so 40 and 41 lie just above one
    // and below the other. Reads of a single byte also part a carriage return from its line feed,
    // and 1000 takes the whole text at once.
    for (size_t readSize : {1, 7, 40, 41, 1000}) {
      loadFrom(recordPiecesOf(readingAtMost(text, readSize), readSize));
      EXPECT_EQ(homes.size(), 4U) << readSize;
      EXPECT_EQ(warnings,
                (std::vector<LoadWarning>{rewritten(16, "007", "7"), pastTheCount(26, 4)}))
          << readSize;
    }
  }
}

TEST_F(SaveFormatTest, RecordLongerThanAReadLoadsWhole) {
  // 3 MiB in one line, which takes at least 48 reads of 65536 bytes.
  std::string description(3 << 20, 'x');
  std::string content = "1\nCOOP\n3\n4\nHen house\n" + description + "\n12\n";
  loadFrom(recordPiecesOf(readingAtMost(content, 65536), 65536));
  EXPECT_EQ(loaded.damage, LoadOutcome::kNone);
  EXPECT_EQ(descriptions(), Coop("Hen house", description, 12, 3, 4).toString() + "\n\n");
}

TEST_F(SaveFormatTest, FailedReadStopsTheLoadWithItsReason) {
  std::string content = "2\n" + kKennelRecord + kKennelRecord;
  size_t given = 0;
  // Gives the count line and the first record on the first call and fails on the next, with given
  // serving as the mark that something was handed out. It adds to bytes and leaves alone what they
  // already hold.
  ByteSource failingAfterTheFirstRecord = [&](std::string& bytes, size_t) {
    if (given > 0) {
      return FileError{FileError::kUnreadable, "Input/output error"};
    }
    bytes += content.substr(0, 2 + kKennelRecord.size());
    given = bytes.size();
    return FileError();
  };
  loadFrom(recordPiecesOf(failingAfterTheFirstRecord, 16));
  EXPECT_EQ(loaded.readFailure.kind, FileError::kUnreadable);
  EXPECT_EQ(loaded.readFailure.reason, "Input/output error");
  // The load stops short of its count, yet this must not be reported as a file that ends too
  // early: the rest could not be read, which says nothing about the file's content.
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
