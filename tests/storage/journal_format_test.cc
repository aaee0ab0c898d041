#include "storage/formats/journal_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"

namespace {

const char kHeader[] = "extends 27 0123456789abcdef";
const char kNonce[] = "00c0ffee00c0ffee";

// A journal of three records, and the text of its last framed record.
struct SampleJournal {
  std::string text;
  std::string lastFramed;
  std::vector<std::string> records;
};

SampleJournal sampleJournal() {
  SampleJournal sample;
  sample.text = journalStart(kNonce, kHeader);
  sample.records = {"KENNEL\nyes\nno\nRex\nDogs\n2\n", std::string("bytes\0without a line end", 24),
                    "COOP\n3\n4\nHen house\nBehind the barn\n12\n"};
  for (const std::string& record : sample.records) {
    sample.lastFramed = framedRecord(kNonce, record);
    sample.text += sample.lastFramed;
  }
  return sample;
}

TEST(JournalFormatTest, ReadsBackItsHeaderAndEveryRecord) {
  SampleJournal sample = sampleJournal();
  JournalText content = parseJournal(sample.text);
  EXPECT_TRUE(content.known);
  EXPECT_FALSE(content.holdsNothing);
  EXPECT_EQ(content.nonce, kNonce);
  EXPECT_EQ(content.header, kHeader);
  EXPECT_EQ(content.headerSize, journalStart(kNonce, kHeader).size());
  EXPECT_EQ(content.records, sample.records);
  EXPECT_EQ(content.leftOut, 0U);
}

TEST(JournalFormatTest, RecordsArePlainTextWithAFrameThatHoldsTheNonce) {
  EXPECT_EQ(journalStart(kNonce, kHeader),
            "habitats journal 2 00c0ffee00c0ffee\n" + std::string(kHeader) + "\n");
  EXPECT_EQ(framedRecord(kNonce, "KENNEL\nyes\nno\nRex\nDogs\n2\n"),
            "record 00c0ffee00c0ffee 25 fb3f5cf7\nKENNEL\nyes\nno\nRex\nDogs\n2\n");
}

TEST(JournalFormatTest, EachNonceIsSixteenHexDigitsDrawnAnew) {
  std::string nonce = newNonce();
  EXPECT_EQ(nonce.size(), 16U);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(newNonce(), nonce);
}

// An older version's journal: no nonce in its first line or its frames.
TEST(JournalFormatTest, ReadsAJournalOfTheOlderFormat) {
  std::string older = "habitats journal 1\nextends 2049 100 27 1766400000.000000005\n" +
                      framedRecord("", "KENNEL\nyes\nno\nRex\nDogs\n2\n");
  EXPECT_EQ(framedRecord("", "KENNEL\nyes\nno\nRex\nDogs\n2\n").substr(0, 19),
            "record 25 fb3f5cf7\n");
  JournalText content = parseJournal(older);
  EXPECT_TRUE(content.known);
  EXPECT_EQ(content.nonce, "");
  EXPECT_EQ(content.records, std::vector<std::string>{"KENNEL\nyes\nno\nRex\nDogs\n2\n"});
}

TEST(JournalFormatTest, HeaderOnlyHoldsNoRecord) {
  JournalText content = parseJournal(journalStart(kNonce, kHeader));
  EXPECT_TRUE(content.known);
  EXPECT_TRUE(content.records.empty());
  EXPECT_EQ(content.leftOut, 0U);
}

// The journal is made at its own name and its first two lines synced before
// any home: a crash may leave any start of them, or, where a file's length
// reaches the disk before its bytes, zeros in their place. Either holds
// nothing, as does any text with no whole header and no frame.
TEST(JournalFormatTest, TextWithoutHeaderOrFrameHoldsNothing) {
  std::string start = journalStart(kNonce, kHeader);
  for (size_t kept = 0; kept < start.size(); ++kept) {
    JournalText content = parseJournal(start.substr(0, kept));
    EXPECT_TRUE(content.holdsNothing) << kept;
    EXPECT_FALSE(content.known) << kept;
    EXPECT_TRUE(mayBeAJournal(start.substr(0, std::min(kept, kJournalStartBytes)))) << kept;
    std::string zeroed = start.substr(0, kept) + std::string(start.size() - kept, '\0');
    EXPECT_TRUE(parseJournal(zeroed).holdsNothing) << kept;
  }
  EXPECT_FALSE(parseJournal(start).holdsNothing);
  for (const char* text :
       {"hello\n", "habitats journal 3\nextends 1 2\n", "habitats journal 1\n",
        "habitats journal 1\nheader without a line end", "habitats journal 2 nothex\nextends 1 2\n",
        "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n"}) {
    JournalText content = parseJournal(text);
    EXPECT_FALSE(content.known) << text;
    EXPECT_TRUE(content.holdsNothing) << text;
  }
  EXPECT_TRUE(parseJournal(std::string(4096, '\0')).holdsNothing);
}

// A text with a frame in it, whole or not, holds something, though no
// header says whose: it is no journal, and is not taken for an empty one.
TEST(JournalFormatTest, TextWithAFrameButNoHeaderIsUnknown) {
  std::string zeroedHeader = std::string(journalStart(kNonce, kHeader).size(), '\0') +
                             framedRecord(kNonce, "KENNEL\nyes\nno\nRex\nDogs\n2\n");
  for (const std::string& text :
       {zeroedHeader, "habitats journal 2 nothex\nextends 1 2\n" + framedRecord("", "x"),
        "notes\n" + framedRecord("", "x")}) {
    JournalText content = parseJournal(text);
    EXPECT_FALSE(content.known) << text;
    EXPECT_FALSE(content.holdsNothing) << text;
  }
}

// A crash can cut the last append anywhere: the whole records before it are
// kept, and the cut one is left out and said.
TEST(JournalFormatTest, LastRecordCutAtAnyByteIsLeftOut) {
  SampleJournal sample = sampleJournal();
  size_t lastStart = sample.text.size() - sample.lastFramed.size();
  std::vector<std::string> before(sample.records.begin(), sample.records.end() - 1);
  for (size_t kept = 1; kept < sample.lastFramed.size(); ++kept) {
    JournalText content = parseJournal(sample.text.substr(0, lastStart + kept));
    EXPECT_EQ(content.records, before) << kept;
    EXPECT_EQ(content.leftOut, 1U) << kept;
  }
  JournalText content = parseJournal(sample.text.substr(0, lastStart));
  EXPECT_EQ(content.records, before);
  EXPECT_EQ(content.leftOut, 0U);
}

TEST(JournalFormatTest, OnlyTheFirstBytesTellWhetherAFileMayBeAJournal) {
  std::string start = journalStart(kNonce, kHeader);
  EXPECT_TRUE(mayBeAJournal(start.substr(0, kJournalStartBytes)));
  EXPECT_TRUE(mayBeAJournal("habitats journal 1\n"));
  EXPECT_FALSE(mayBeAJournal("habitats journal 3 "));
  EXPECT_FALSE(mayBeAJournal(std::string(kJournalStartBytes, 'x')));
  EXPECT_FALSE(mayBeAJournal("my notes"));
}

// Text typed into a home can hold what looks like a frame, but not the
// journal's nonce: after a damaged record, the reader does not take it for
// one, and finds the next true frame.
TEST(JournalFormatTest, FrameTypedIntoARecordIsNoFrame) {
  std::string forged = "KENNEL\nyes\nno\n" + framedRecord("", "x") + "Dogs\n2\n";
  std::string forgedWithOtherNonce = framedRecord("1111111111111111", "KENNEL\nyes\nno\nR\nD\n2\n");
  std::string text = journalStart(kNonce, kHeader) + framedRecord(kNonce, forged) +
                     framedRecord(kNonce, forgedWithOtherNonce) +
                     framedRecord(kNonce, "COOP\n3\n4\nHen house\nBehind the barn\n12\n");
  text[journalStart(kNonce, kHeader).size() + 40] ^= 0x04;
  JournalText content = parseJournal(text);
  EXPECT_EQ(content.records,
            (std::vector<std::string>{forgedWithOtherNonce,
                                      "COOP\n3\n4\nHen house\nBehind the barn\n12\n"}));
  EXPECT_EQ(content.leftOut, 1U);
}

// A record much longer than a line is checked whole: one byte changed in its
// middle leaves it out, and the records around it are still found.
TEST(JournalFormatTest, LongRecordIsCheckedWhole) {
  std::string longRecord = "WEB\n1\n2\nLong web\n" + std::string(20'000, 'w') + "\n3\n";
  std::string shortRecord = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
  std::string text = journalStart(kNonce, kHeader) + framedRecord(kNonce, shortRecord) +
                     framedRecord(kNonce, longRecord) + framedRecord(kNonce, shortRecord);
  EXPECT_EQ(parseJournal(text).records,
            (std::vector<std::string>{shortRecord, longRecord, shortRecord}));
  text[text.size() / 2] ^= 0x04;
  JournalText content = parseJournal(text);
  EXPECT_EQ(content.records, (std::vector<std::string>{shortRecord, shortRecord}));
  EXPECT_EQ(content.leftOut, 1U);
}

// A record garbled anywhere, frame or bytes, is left out, and every whole
// record around it is still found.
struct GarbledCase {
  const char* what;
  size_t record;  // the one garbled, of the sample's three
  friend void PrintTo(const GarbledCase& c, std::ostream* os) { *os << c.what; }
};

class GarbledRecordTest : public testing::TestWithParam<GarbledCase> {};

TEST_P(GarbledRecordTest, AnyByteChangedLeavesItOutAndTheOthersFound) {
  SampleJournal sample = sampleJournal();
  size_t start = journalStart(kNonce, kHeader).size();
  for (size_t record = 0; record < GetParam().record; ++record) {
    start += framedRecord(kNonce, sample.records[record]).size();
  }
  size_t end = start + framedRecord(kNonce, sample.records[GetParam().record]).size();
  std::vector<std::string> others = sample.records;
  others.erase(others.begin() + static_cast<ptrdiff_t>(GetParam().record));
  for (size_t at = start; at < end; ++at) {
    std::string garbled = sample.text;
    garbled[at] = static_cast<char>(garbled[at] ^ 0x04);
    JournalText content = parseJournal(garbled);
    EXPECT_EQ(content.records, others) << at;
    EXPECT_EQ(content.leftOut, 1U) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, GarbledRecordTest,
                         testing::Values(GarbledCase{"the first record", 0},
                                         GarbledCase{"the middle record", 1},
                                         GarbledCase{"the last record", 2}),
                         NamedByWhat());

}  // namespace
