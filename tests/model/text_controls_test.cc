/*
 * Checks what pieceAt tells of the front of a text: how many bytes its first piece takes and
 * whether that piece is a control. A well-formed UTF-8 sequence is one piece; any other byte
 * stands alone.
 */
#include "model/text_controls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_names.h"

namespace {

struct PieceCase {
  const char* what;
  // A std::string, as the NUL case needs a length that does not end at the zero byte.
  std::string text;
  // In bytes, not characters.
  size_t length;
  bool isControl;
  friend void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.what; }
};

class TextControlsTest : public testing::TestWithParam<PieceCase> {};

TEST_P(TextControlsTest, TellsTheFirstPieceAndWhetherATerminalObeysIt) {
  TextPiece piece = pieceAt(GetParam().text);
  EXPECT_EQ(piece.length, GetParam().length);
  EXPECT_EQ(piece.isControl, GetParam().isControl);
}

// A malformed sequence gives up only its first byte, so the bytes after it can be judged in turn.
// Bytes 0x80 to 0x9f are controls when alone, but not inside a valid longer character such as the
// euro sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextControlsTest,
    testing::Values(
        PieceCase{"a letter", "ab", 1, false}, PieceCase{"a blank", " ", 1, false},
        PieceCase{"ESC", "\x1b[2J", 1, true}, PieceCase{"NUL", std::string(1, '\0'), 1, true},
        PieceCase{"tab", "\t", 1, true}, PieceCase{"line feed", "\n", 1, true},
        PieceCase{"DEL", "\x7f", 1, true}, PieceCase{"tilde", "~", 1, false},
        PieceCase{"CSI in UTF-8", "\xc2\x9b", 2, true}, PieceCase{"U+0080", "\xc2\x80", 2, true},
        PieceCase{"U+009F", "\xc2\x9f", 2, true}, PieceCase{"no-break space", "\xc2\xa0", 2, false},
        PieceCase{"a lone CSI byte", "\x9b", 1, true}, PieceCase{"a lone 0x80", "\x80", 1, true},
        PieceCase{"a lone 0xa0", "\xa0", 1, false}, PieceCase{"e acute", "\xc3\xa9", 2, false},
        PieceCase{"euro sign, whose 0x82 is no control", "\xe2\x82\xac", 3, false},
        PieceCase{"a hen, four bytes", "\xf0\x9f\x90\x94", 4, false},
        PieceCase{"a sequence cut short", "\xe2\x9b", 1, false},
        PieceCase{"a lead byte at the end", "\xc2", 1, false},
        PieceCase{"an overlong form", "\xe0\x80\x9b", 1, false},
        PieceCase{"an overlong CSI", "\xc1\x9b", 1, false},
        PieceCase{"a surrogate", "\xed\xa0\x80", 1, false},
        PieceCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", 1, false},
        PieceCase{"0xff", "\xff", 1, false}),
    NamedByWhat());

}  // namespace
