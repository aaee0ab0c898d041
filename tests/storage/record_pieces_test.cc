#include "storage/formats/record_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/register_text.h"

namespace {

// The pieces that `pieces` gives, up to the empty one that ends them.
std::vector<std::string> allPieces(const PieceSource& pieces) {
  std::vector<std::string> given;
  for (std::string piece; !pieces(piece).failed() && !piece.empty();) {
    given.push_back(piece);
  }
  return given;
}

int64_t lineEndsIn(const std::string& piece) {
  return std::count(piece.begin(), piece.end(), '\n');
}

// Nothing but line ends, more in one read than a count of one byte holds,
// then the start of a record that the input cuts short.
const std::string kManyLineEnds = std::string(1 + 6 * 1000, '\n') + "KENNEL\nyes";

class RecordPiecesTest : public testing::TestWithParam<size_t> {};

TEST_P(RecordPiecesTest, PiecesEndWhereRecordsEndHoweverManyLinesARead) {
  size_t readSize = GetParam();
  std::vector<std::string> pieces =
      allPieces(recordPiecesOf(readingAtMost(kManyLineEnds, readSize), readSize));
  ASSERT_GE(pieces.size(), 2U);
  EXPECT_EQ(pieces.back(), "KENNEL\nyes");
  std::string joined;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    joined += pieces[i];
    // The count line, then whole records.
    EXPECT_EQ(lineEndsIn(joined) % kLinesPerRecord, 1) << "piece " << i;
  }
  EXPECT_EQ(joined + pieces.back(), kManyLineEnds);
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, RecordPiecesTest,
                         testing::Values(1, 5, 255, 256, 511, 4096, 65536));

}  // namespace
