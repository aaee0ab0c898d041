/*
 * Checks that text read in various sizes is split into pieces that join back to the input and
 * break only between records, that text in memory stays whole, and that a read error reaches the
 * caller.
 */
#include "storage/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/register_text.h"

namespace {

std::vector<std::string> piecesOf(const PieceSource& pieces) {
  std::vector<std::string> all;
  for (;;) {
    std::string piece;
    EXPECT_FALSE(pieces(piece).failed());
    if (piece.empty()) {
      return all;
    }
    all.push_back(piece);
  }
}

size_t linesIn(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

const std::string kRecord = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";

// Whatever the size of the reads, the pieces give back the input, and each
// but the last ends where a record ends: after the count line, then after
// every sixth line.
TEST(RecordReaderTest, PiecesEndWhereRecordsEnd) {
  std::string input = "5\n" + kRecord + kRecord + kRecord + kRecord + kRecord + "left";
  for (size_t readSize : {1, 7, 40, 41, 1000}) {
    std::vector<std::string> pieces =
        piecesOf(recordPiecesOf(readingAtMost(input, readSize), readSize));
    std::string joined;
    size_t lines = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      joined += pieces[i];
      lines += linesIn(pieces[i]);
      if (i + 1 < pieces.size()) {
        // After two records, 13 lines give 12 % 6 = 0; with no line yet, the unsigned subtraction
        // wraps and leaves 3, which fails too.
        EXPECT_EQ((lines - 1) % 6, 0u) << "read size " << readSize << ", piece " << i;
      }
    }
    EXPECT_EQ(joined, input) << "read size " << readSize;
  }
}

TEST(RecordReaderTest, TextInMemoryIsOnePiece) {
  EXPECT_EQ(piecesOf(recordPiecesOf("1\n" + kRecord)), std::vector<std::string>{"1\n" + kRecord});
  EXPECT_TRUE(piecesOf(recordPiecesOf(std::string())).empty());
}

TEST(RecordReaderTest, FailedReadIsPassedOn) {
  PieceSource pieces = recordPiecesOf(
      [](std::string&, size_t) { return systemFailure(EIO, FileError::kUnreadable); }, 64);
  std::string piece;
  EXPECT_EQ(pieces(piece).reason, "Input/output error");
}

}  // namespace
