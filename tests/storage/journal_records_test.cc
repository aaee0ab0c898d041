/*
 * Checks how a journal's records, read against the present identity of save.dat, decide which
 * homes are still unsaved. The tests build a JournalText by hand instead of parsing one, so
 * framing plays no part, and hand it to readJournalRecords with a SaveFileNow. Marks among the
 * records divide homes that a save already holds from those typed after it. The homes that come
 * back are compared as the text they would be saved as, then given to releaseHomes. Later tests
 * cover journals in the older format, and the test of whether save.dat's bytes are a rewrite in
 * place that was cut short.
 */
#include "storage/run/journal_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "storage/register_text.h"

namespace {

// Each is one whole record, from the kind of home to its last line end, so records can be joined
// with nothing between them.
const char kRex[] = "KENNEL\nyes\nno\nRex\nDogs\n2\n";
const char kHens[] = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
const char kRose[] = "STABLE\n400\n250\nRose\nOld barn\n6\n";

// The content of the save.dat that the journal extends, of a save, of
// another save, of save.dat edited by hand, and of a save in place.
const ContentId kExtended = {27, 0x1111111111111111};
// A size, then a hash. These identities need no bytes behind them, since the reader is given
// save.dat's identity and not its text; they need only differ from one another.
const ContentId kNewSave = {81, 0x2222222222222222};
const ContentId kLaterSave = {9, 0x4444444444444444};
const ContentId kEdited = {40, 0x5555555555555555};
const char kInPlaceContent[] = "2\nKENNEL\nyes\nno\nRex\nDogs\n2\n";
// Computed from real text, unlike the identities above, because the mark of a save in place
// carries the content along with its identity.
const ContentId kInPlace = contentIdOf(kInPlaceContent);

// Sets the content alone and leaves the other fields at their defaults; olderNow fills in those
// that an older journal is matched by.
SaveFileNow saveFileNow(const ContentId& content) {
  SaveFileNow now;
  now.content = content;
  return now;
}

// What the recovery makes of a journal, against save.dat as it is now.
struct RecoveryCase {
  const char* what;
  std::vector<std::string> records;
  SaveFileNow saveFile;
  std::vector<std::string> unsaved;  // the records of the homes to recover
  // Expected true where save.dat matches nothing that the journal names and no save in place
  // explains it. A save.dat that is gone counts as changed too.
  bool changed;
  bool restore = false;  // save.dat is to be given the content of the save in place
  friend void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.what; }
};

class RecoveryTest : public testing::TestWithParam<RecoveryCase> {};

// Builds the expected register: the number of records on a line, then the records in order. Two
// records give "2\n" and both texts; none give "0\n", so a case with nothing to recover would
// still compare whole text.
std::string registerOf(const std::vector<std::string>& records) {
  std::string text = std::to_string(records.size()) + "\n";
  for (const std::string& record : records) {
    text += record;
  }
  return text;
}

// Must stay below kExtended: variables at this level are initialised in the order they are
// defined.
const std::string kHeader = journalHeaderLine(kExtended);

TEST_P(RecoveryTest, RecoversTheHomesThatSaveDatDoesNotHold) {
  JournalText text{true, false, "", kHeader, 0, GetParam().records, 0};
  JournalRecords found = readJournalRecords(text, GetParam().saveFile);
  EXPECT_TRUE(found.known);
  EXPECT_EQ(saveFileText(found.unsaved), registerOf(GetParam().unsaved));
  EXPECT_EQ(found.changed, GetParam().changed);
  EXPECT_EQ(found.leftOut, 0U);
  // A case that sets no restore expects an empty optional, so every case also checks that content
  // is not offered where none is due.
  EXPECT_EQ(found.restore,
            GetParam().restore ? std::optional<std::string>(kInPlaceContent) : std::nullopt);
  releaseHomes(found.unsaved);
}

// Marks lie in the journal as records among the homes, so their place in the list tells which
// homes came before the save.
const std::string kSaved = saveMark(kNewSave);
const std::string kWritten = inPlaceMark(kInPlace, kInPlaceContent);

// The mark that equals save.dat's content decides: homes after it are unsaved. With Rex, mark A,
// hens, mark B, Rose, a save.dat equal to A leaves hens and Rose, and one equal to B leaves Rose.
// If save.dat equals the header's content, no save took effect and every home is unsaved. If it
// equals nothing, the last mark matters: one of a save in place means that its content is restored
// and the homes after it added, while one of a save to a new file means every home, with changed
// set.
INSTANTIATE_TEST_SUITE_P(
    Journals, RecoveryTest,
    testing::Values(
        RecoveryCase{"no mark, save.dat as it was",
                     {kRex, kHens},
                     saveFileNow(kExtended),
                     {kRex, kHens},
                     false},
        RecoveryCase{"no mark, save.dat changed since", {kRex}, saveFileNow(kEdited), {kRex}, true},
        RecoveryCase{"no mark, save.dat gone", {kRex}, SaveFileNow(), {kRex}, true},
        RecoveryCase{"the mark of the save that save.dat holds",
                     {kRex, kSaved, kHens},
                     saveFileNow(kNewSave),
                     {kHens},
                     false},
        RecoveryCase{"two marks, save.dat the first",
                     {kRex, kSaved, kHens, saveMark(kLaterSave), kRose},
                     saveFileNow(kNewSave),
                     {kHens, kRose},
                     false},
        RecoveryCase{"two marks, save.dat the second",
                     {kRex, kSaved, kHens, saveMark(kLaterSave), kRose},
                     saveFileNow(kLaterSave),
                     {kRose},
                     false},
        RecoveryCase{"a mark of a save that failed, save.dat as it was",
                     {kRex, kSaved, kHens},
                     saveFileNow(kExtended),
                     {kRex, kHens},
                     false},
        RecoveryCase{"save.dat edited, matching no mark: every home, said",
                     {kRex, kSaved, kHens},
                     saveFileNow(kEdited),
                     {kRex, kHens},
                     true},
        RecoveryCase{"a mark of the same length, other bytes",
                     {kRex, saveMark({kNewSave.size, kNewSave.hash ^ 1}), kHens},
                     saveFileNow(kExtended),
                     {kRex, kHens},
                     false},
        RecoveryCase{"the mark of a save in place, its bytes there",
                     {kRex, kWritten, kHens},
                     saveFileNow(kInPlace),
                     {kHens},
                     false},
        RecoveryCase{"a save in place cut short: save.dat matching nothing",
                     {kRex, kWritten, kHens},
                     saveFileNow(kEdited),
                     {kHens},
                     false,
                     true},
        RecoveryCase{"a save in place, then a save of a new file, then an edit",
                     {kRex, kWritten, kHens, kSaved, kRose},
                     saveFileNow(kEdited),
                     {kRex, kHens, kRose},
                     true},
        RecoveryCase{"a save in place that never began, save.dat as it was",
                     {kRex, kWritten},
                     saveFileNow(kExtended),
                     {kRex},
                     false}),
    NamedByWhat());

// The count adds to what the parser had already left out: 2 passed in, and 2 records here that are
// neither home nor mark, make 4. The homes on either side are still read.
TEST(JournalRecordsTest, RecordThatIsNoHomeIsLeftOutAndCounted) {
  JournalRecords found = readJournalRecords(
      {true, false, "", kHeader, 0, {kRex, "KENNEL\nyes\n", "no home", kHens}, 2},
      saveFileNow(kExtended));
  EXPECT_EQ(saveFileText(found.unsaved), registerOf({kRex, kHens}));
  EXPECT_EQ(found.leftOut, 4U);
  releaseHomes(found.unsaved);
}

// The text itself is passed as known, so the refusal comes from the header alone. The shapes are
// near misses of both formats: a missing hash, a stray letter after a number, too many fields, or
// a mark's word in place of the header's.
TEST(JournalRecordsTest, HeaderOfAnotherShapeIsNoJournalOfHabitats) {
  for (std::string header : {"", "extends 1 2 3", "extends 27", "extends 27 12x",
                             "extends 1 2 3 4.5 6 7", "extends 1 2 3 4.5x", "saved 27 12"}) {
    JournalRecords found =
        readJournalRecords({true, false, "", header, 0, {kRex}, 0}, saveFileNow(kExtended));
    EXPECT_FALSE(found.known) << header;
    EXPECT_TRUE(found.unsaved.empty()) << header;
  }
}

// The hash is padded to 16 digits, so 0xabc gets 13 zeros before it. The marks end their own line,
// the header does not, and a mark in place is followed by the whole content, which is what a
// restore draws on.
TEST(JournalRecordsTest, HeaderAndMarksNameTheContent) {
  EXPECT_EQ(journalHeaderLine({27, 0x0123456789abcdef}), "extends 27 0123456789abcdef");
  EXPECT_EQ(saveMark({81, 0xfedcba9876543210}), "saved 81 fedcba9876543210\n");
  EXPECT_EQ(inPlaceMark({2, 0xabc}, "0\n"), "written 2 0000000000000abc\n0\n");
}

// A journal that the previous version left at the upgrade: read by its own
// rules, save.dat named by device, inode, size and time or CRC-32, with
// the marks that this version appends to it, of the content, read too.
const SavedFile kOlderExtended = {2049, 100, 27, 1766400000, 5, false, 0};
// A save to a new file changes the inode, here from 100 to 200. The save in place below keeps
// inode 100, so it is told by its size, 29 against 27, and its checksum.
const SavedFile kOlderSave = {2049, 200, 81, 1766400100, 7, false, 0};
const SavedFile kOlderInPlace = {2049, 100, 29, 0, 0, true, 0x0badf00d};

// The content is kEdited, which no mark here names, so a match can come only from the older fields
// unless a test sets the content itself.
SaveFileNow olderNow(const SavedFile& file, std::optional<uint32_t> crc = std::nullopt) {
  SaveFileNow now = saveFileNow(kEdited);
  now.exists = true;
  now.file = file;
  now.crc = crc;
  return now;
}

JournalRecords readOlder(const std::string& header, const std::vector<std::string>& records,
                         const SaveFileNow& now) {
  return readJournalRecords({true, false, "", header, 0, records, 0}, now);
}

TEST(JournalRecordsTest, OlderVersionsJournalIsReadByItsOwnRules) {
  const std::string header = olderHeaderLine(kOlderExtended);
  EXPECT_EQ(header, "extends 2049 100 27 1766400000.000000005");
  EXPECT_EQ(olderSaveMark(kOlderSave), "saved 2049 200 81 1766400100.000000007\n");
  EXPECT_EQ(olderSaveMark(kOlderInPlace), "written 2049 100 29 0badf00d\n");

  // The older header may carry one more field after the time, and is read the same with it.
  JournalRecords asItWas = readOlder(header + " 1", {kRex}, olderNow(kOlderExtended));
  EXPECT_EQ(saveFileText(asItWas.unsaved), registerOf({kRex}));
  EXPECT_FALSE(asItWas.changed);
  releaseHomes(asItWas.unsaved);

  JournalRecords marked =
      readOlder(header, {kRex, olderSaveMark(kOlderSave), kHens}, olderNow(kOlderSave));
  EXPECT_EQ(saveFileText(marked.unsaved), registerOf({kHens}));
  releaseHomes(marked.unsaved);

  // Device, inode and time stay those of the header and the size alone becomes 29. The header then
  // no longer matches, and the mark is recognised by size and checksum together.
  SavedFile rewritten = kOlderExtended;
  rewritten.size = kOlderInPlace.size;
  JournalRecords inPlace = readOlder(header, {kRex, olderSaveMark(kOlderInPlace), kHens},
                                     olderNow(rewritten, kOlderInPlace.crc));
  EXPECT_EQ(saveFileText(inPlace.unsaved), registerOf({kHens}));
  releaseHomes(inPlace.unsaved);

  // An older journal with a mark of the present format appended: save.dat's content equals that
  // last mark, so only Rose, after it, is unsaved.
  SaveFileNow upgraded = olderNow(kOlderSave);
  upgraded.content = kNewSave;
  JournalRecords appended = readOlder(
      header, {kRex, olderSaveMark(kOlderInPlace), kHens, saveMark(kNewSave), kRose}, upgraded);
  EXPECT_EQ(saveFileText(appended.unsaved), registerOf({kRose}));
  releaseHomes(appended.unsaved);
}

// save.dat's bytes are read again only where an older mark of a save in
// place may name it.
TEST(JournalRecordsTest, SaveFileIsReadOnlyForAnOlderMarkOfASaveInPlaceThatMayBeIt) {
  SavedFile now = kOlderExtended;
  now.size = kOlderInPlace.size;
  SavedFile otherSize = kOlderInPlace;
  otherSize.size += 1;
  // The size is compared first: the mark's 29 equals save.dat's 29, so the checksum is needed,
  // while 30 rules the mark out unread. The other two marks are not matched by a CRC-32, so they
  // ask for no reading either.
  auto needs = [&now](const std::string& mark) {
    return needsSaveFileCrc({true, false, "", kHeader, 0, {kRex, mark}, 0}, now);
  };
  EXPECT_TRUE(needs(olderSaveMark(kOlderInPlace)));
  EXPECT_FALSE(needs(olderSaveMark(otherSize)));
  EXPECT_FALSE(needs(olderSaveMark(kOlderSave)));
  EXPECT_FALSE(needs(kWritten));
}

}  // namespace

namespace {

// The contents that a save in place may have been rewriting: those that
// the journal names before its mark, the header's first.
TEST(JournalRecordsTest, RestoreNamesWhatTheSaveInPlaceWasRewriting) {
  // The mark in place is last and save.dat matches nothing, so a restore is due. The list holds
  // the header's content and the earlier save's, but not the content being written.
  JournalText text{true, false, "", kHeader, 0, {kRex, kSaved, kHens, kWritten}, 0};
  JournalRecords found = readJournalRecords(text, saveFileNow(kEdited));
  ASSERT_TRUE(found.restore);
  EXPECT_EQ(found.restoredOver, (std::vector<ContentId>{kExtended, kNewSave}));
  releaseHomes(found.unsaved);
}

// save.dat's bytes after a rewrite in place of kNew over kOld, cut short
// as a kill or a power cut leaves it, or bytes that no such cut leaves.
struct TornCase {
  const char* what;
  std::string found;
  bool cutShort;
};

// kOld is 33 bytes and kNew 65, so one write grows the file, while kShorter, 5 bytes, shrinks it.
// kNew must stay the longer of the two, or the unsigned subtraction for kZeros would wrap round.
const std::string kOld = std::string("1\n") + kRose;
const std::string kNew = std::string("2\n") + kRex + kHens;
const std::string kShorter = "1\n" + std::string(kHens).substr(0, 3);
const std::string kZeros(kNew.size() - kOld.size(), '\0');

// In the cases that hold, the bytes begin as the write does, or as the old file where nothing was
// written yet. What follows is the old file's up to its length, and zeros past it. Ten bytes of
// kNew and 23 of kOld make 33, the old length, and pass; ten and three make 13, the length of
// neither, and fail.
TEST(JournalRecordsTest, CutShortRewriteIsTheWritesBytesThenTheOldFilesOrZeros) {
  const TornCase cases[] = {
      {"the write reached its middle, within the old length", kNew.substr(0, 10) + kOld.substr(10),
       true},
      {"the write reached past the old length", kNew.substr(0, kOld.size() + 5), true},
      {"the whole write, not yet cut to its length, over a longer old file",
       kShorter + kOld.substr(kShorter.size()), true},
      {"the old file whole, its new length zeros", kOld + kZeros, true},
      {"the write's first bytes, then zeros to the new length",
       kNew.substr(0, kOld.size()) + kZeros, true},
      {"the old file with a byte changed", kOld.substr(0, kOld.size() - 2) + "7\n", false},
      {"the write's bytes, then bytes of neither past the old length",
       kNew.substr(0, 10) + std::string(30, 'x'), false},
      {"the write's bytes within its first line alone", "2" + std::string(kOld.size() - 1, 'x'),
       false},
      {"the write's bytes, at a length of neither file", kNew.substr(0, 10) + kOld.substr(10, 3),
       false},
      {"the old file whole, then bytes that are not zeros", kOld + "COOP\n", false},
      {"nothing", "", false},
  };
  for (const TornCase& c : cases) {
    // One case alone begins with "1\nCOO", the write that shrinks the file; kOld shares its first
    // line but goes on with "STABLE", so it is checked against kNew.
    const std::string& written = c.found.starts_with("1\nCOO") ? kShorter : kNew;
    // kNewSave fits none of these bytes and comes first, so the old file has to be found further
    // along the list.
    EXPECT_EQ(isCutShortRewrite(c.found, written, {kNewSave, contentIdOf(kOld)}), c.cutShort)
        << c.what;
  }
  // These are the bytes of the first case, which pass when kOld is listed. The one identity given
  // here has size 9, not 33.
  EXPECT_FALSE(isCutShortRewrite(kNew.substr(0, 10) + kOld.substr(10), kNew, {kLaterSave}))
      << "the old file is none that the journal names";
}

}  // namespace
