#include "storage/journal_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "extends 2049 1234567 27 1766400000.000000005 1";

// A journal of three records, and the text of its last framed record.
struct SampleJournal {
  std::string text;
  std::string lastFramed;
  std::vector<std::string> records;
};

SampleJournal sampleJournal() {
  SampleJournal sample;
  sample.text = journalHeader(kHeader);
  sample.records = {"KENNEL\nyes\nno\nRex\nDogs\n2\n", std::string("bytes\0without a line end", 24),
                    "COOP\n3\n4\nHen house\nBehind the barn\n12\n"};
  for (const std::string& record : sample.records) {
    sample.lastFramed = framedRecord(record);
    sample.text += sample.lastFramed;
  }
  return sample;
}

TEST(JournalFormatTest, ReadsBackItsHeaderAndEveryRecord) {
  SampleJournal sample = sampleJournal();
  JournalText content = parseJournal(sample.text);
  EXPECT_TRUE(content.known);
  EXPECT_EQ(content.header, kHeader);
  EXPECT_EQ(content.records, sample.records);
  EXPECT_EQ(content.leftOut, 0U);
}

TEST(JournalFormatTest, RecordsArePlainTextWithAFrame) {
  EXPECT_EQ(journalHeader(kHeader), "habitats journal 1\n" + std::string(kHeader) + "\n");
  EXPECT_EQ(framedRecord("KENNEL\nyes\nno\nRex\nDogs\n2\n"),
            "record 25 fb3f5cf7\nKENNEL\nyes\nno\nRex\nDogs\n2\n");
}

TEST(JournalFormatTest, HeaderOnlyHoldsNoRecord) {
  JournalText content = parseJournal(journalHeader(kHeader));
  EXPECT_TRUE(content.known);
  EXPECT_TRUE(content.records.empty());
  EXPECT_EQ(content.leftOut, 0U);
}

TEST(JournalFormatTest, WhatIsNotAJournalIsUnknown) {
  for (const char* text :
       {"", "hello\n", "habitats journal 2\nextends 1 2 3 4.5 6\n", "habitats journal 1\n",
        "habitats journal 1\nheader without a line end", "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n"}) {
    EXPECT_FALSE(parseJournal(text).known) << text;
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

TEST(JournalFormatTest, OnlyTheFirstLineTellsWhetherAFileMayBeAJournal) {
  std::string header = journalHeader(kHeader);
  EXPECT_TRUE(mayBeAJournal(header.substr(0, kJournalStartBytes)));
  EXPECT_FALSE(mayBeAJournal("habitats journal 2\n"));
  EXPECT_FALSE(mayBeAJournal(std::string(kJournalStartBytes, 'x')));
  EXPECT_FALSE(mayBeAJournal("habitats"));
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
  size_t start = journalHeader(kHeader).size();
  for (size_t record = 0; record < GetParam().record; ++record) {
    start += framedRecord(sample.records[record]).size();
  }
  size_t end = start + framedRecord(sample.records[GetParam().record]).size();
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
                                         GarbledCase{"the last record", 2}));

}  // namespace
