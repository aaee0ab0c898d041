#include "storage/journal_format.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "model/coop.h"
#include "model/kennel.h"
#include "model/web.h"

namespace {

const SavedFileIdentity kIdentity{2049, 1234567, 27, 1766400000, 5, 1};

// A journal of three homes, and the text of its last framed record.
struct SampleJournal {
  std::string text;
  std::string lastFramed;
  std::vector<std::string> records;
};

SampleJournal sampleJournal() {
  Kennel kennel("Rex", "Dogs", 2, true, false);
  Coop coop("Hen house", "Behind the barn", 12, 3, 4);
  Web web("Corner", "Above the door", 1, 0.75, 0.5);
  SampleJournal sample;
  sample.text = journalHeader(kIdentity);
  for (const Habitat* home : std::vector<const Habitat*>{&kennel, &coop, &web}) {
    sample.lastFramed = journalRecord(*home);
    sample.text += sample.lastFramed;
    sample.records.push_back(sample.lastFramed.substr(sample.lastFramed.find('\n') + 1));
  }
  return sample;
}

TEST(JournalFormatTest, ReadsBackItsHeaderAndEveryRecord) {
  SampleJournal sample = sampleJournal();
  JournalContent content = parseJournal(sample.text);
  EXPECT_TRUE(content.known);
  EXPECT_EQ(content.extends, kIdentity);
  EXPECT_EQ(content.records, sample.records);
  EXPECT_FALSE(content.lastLeftOut);
  EXPECT_EQ(sample.records[1], "COOP\n3\n4\nHen house\nBehind the barn\n12\n");
}

TEST(JournalFormatTest, RecordsArePlainSaveFileRecordsWithAFrame) {
  EXPECT_EQ(journalHeader(kIdentity),
            "habitats journal 1\nextends 2049 1234567 27 1766400000.000000005 1\n");
  EXPECT_EQ(journalRecord(Kennel("Rex", "Dogs", 2, true, false)),
            "record 25 fb3f5cf7\nKENNEL\nyes\nno\nRex\nDogs\n2\n");
}

TEST(JournalFormatTest, CrcIsTheStandardOne) {
  EXPECT_EQ(crc32Of("123456789"), 0xcbf43926u);
  EXPECT_EQ(crc32Of(""), 0u);
}

TEST(JournalFormatTest, HeaderOnlyHoldsNoRecord) {
  JournalContent content = parseJournal(journalHeader(kIdentity));
  EXPECT_TRUE(content.known);
  EXPECT_TRUE(content.records.empty());
  EXPECT_FALSE(content.lastLeftOut);
}

TEST(JournalFormatTest, WhatIsNotAJournalIsUnknown) {
  for (const char* text :
       {"", "hello\n", "habitats journal 2\nextends 1 2 3 4.5 6\n", "habitats journal 1\n",
        "habitats journal 1\nextends 1 2 3\n", "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n"}) {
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
    JournalContent content = parseJournal(sample.text.substr(0, lastStart + kept));
    EXPECT_EQ(content.records, before) << kept;
    EXPECT_TRUE(content.lastLeftOut) << kept;
  }
  JournalContent content = parseJournal(sample.text.substr(0, lastStart));
  EXPECT_EQ(content.records, before);
  EXPECT_FALSE(content.lastLeftOut);
}

TEST(JournalFormatTest, LastRecordWithAnyByteChangedIsLeftOut) {
  SampleJournal sample = sampleJournal();
  size_t lastStart = sample.text.size() - sample.lastFramed.size();
  std::vector<std::string> before(sample.records.begin(), sample.records.end() - 1);
  for (size_t at = lastStart; at < sample.text.size(); ++at) {
    std::string garbled = sample.text;
    garbled[at] = static_cast<char>(garbled[at] ^ 0x04);
    JournalContent content = parseJournal(garbled);
    EXPECT_EQ(content.records, before) << at;
    EXPECT_TRUE(content.lastLeftOut) << at;
  }
}

}  // namespace
