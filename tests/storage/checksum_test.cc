/*
 * Checks the CRC-32 and the 64-bit content hash against fixed expected values, then the faster or
 * piecewise ways to each against the plain one. crc32Of() and contentIdOf() over a whole text are
 * the yardstick: once they match the fixed values, chained updates, stretches taken from one
 * Crc32Ranges, and a ContentHash fed in pieces must give the same results.
 */
#include "storage/formats/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChecksumTest, IsTheStandardCrc32) {
  EXPECT_EQ(crc32Of("123456789"), 0xcbf43926U);
  EXPECT_EQ(crc32Of(""), 0U);
  EXPECT_EQ(crc32Of(std::string(3, '\0')), 0xff41d912U);
}

TEST(ChecksumTest, UpdatesPieceByPieceAsOverTheWhole) {
  EXPECT_EQ(crc32Update(crc32Update(kEmptyCrc32, "12345"), "6789"), crc32Of("123456789"));
}

// Stretches short and long, at the text's start, its end, and across the
// checkpoints that long ones are found from.
TEST(ChecksumTest, RangesGiveTheCrc32OfEachStretch) {
  std::string text;
  // The multiplier scatters the numbers, so that neighbouring lines differ and a stretch taken
  // from a wrong offset is unlikely to give the same checksum.
  for (int line = 0; text.size() < 20'000; ++line) {
    text += "line " + std::to_string(line * 7919 % 1009) + "\n";
  }
  Crc32Ranges ranges(text);
  struct Stretch {
    size_t offset, length;
  };
  for (Stretch stretch :
       {Stretch{0, 0}, Stretch{0, 1}, Stretch{0, 1024}, Stretch{0, 1025}, Stretch{0, text.size()},
        Stretch{1, text.size() - 1}, Stretch{511, 513}, Stretch{512, 5000}, Stretch{513, 10'000},
        Stretch{text.size() - 2000, 2000}, Stretch{text.size(), 0}}) {
    EXPECT_EQ(ranges.of(stretch.offset, stretch.length),
              crc32Of(std::string_view(text).substr(stretch.offset, stretch.length)))
        << stretch.offset << "+" << stretch.length;
  }
}

std::string hundredDigits() {
  std::string digits;
  for (int ten = 0; ten < 10; ++ten) {
    digits += "0123456789";
  }
  return digits;
}

// The values of the reference implementation's xxhsum -H1: no stripe, the
// 8-, 4- and 1-byte tails, and whole stripes.
TEST(ChecksumTest, ContentHashIsTheStandardXxh64) {
  EXPECT_EQ(contentIdOf("").hash, 0xef46db3751d8e999U);
  EXPECT_EQ(contentIdOf("a").hash, 0xd24ec4f1a98c6e5bU);
  EXPECT_EQ(contentIdOf("abc").hash, 0x44bc2cf5ad770999U);
  EXPECT_EQ(contentIdOf("Nobody inspects the spammish repetition").hash, 0xfbcea83c8a378bf1U);
  EXPECT_EQ(contentIdOf(hundredDigits()), (ContentId{100, 0xf80e7b96315afffaU}));
}

TEST(ChecksumTest, ContentHashOfPiecesIsThatOfTheWhole) {
  std::string text = hundredDigits();
  // XXH64 works on stripes of 32 bytes, so these sizes fall below, on and above one: with 31 or
  // 33, stripes straddle two updates, and with 64 one update holds two.
  for (size_t piece : {1, 7, 31, 32, 33, 64}) {
    ContentHash hash;
    for (size_t at = 0; at < text.size(); at += piece) {
      hash.update(std::string_view(text).substr(at, piece));
    }
    EXPECT_EQ(hash.id(), contentIdOf(text)) << piece;
  }
}

}  // namespace
