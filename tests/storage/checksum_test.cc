#include "storage/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChecksumTest, IsTheStandardCrc32) {
  EXPECT_EQ(crc32Of("123456789"), 0xcbf43926u);
  EXPECT_EQ(crc32Of(""), 0u);
  EXPECT_EQ(crc32Of(std::string(3, '\0')), 0xff41d912u);
}

TEST(ChecksumTest, UpdatesPieceByPieceAsOverTheWhole) {
  EXPECT_EQ(crc32Update(crc32Update(kEmptyCrc32, "12345"), "6789"), crc32Of("123456789"));
}

}  // namespace
