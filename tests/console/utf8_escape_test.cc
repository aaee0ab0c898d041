/*
 * Checks the conversion between bytes and code points in both directions. Valid UTF-8 decodes to
 * its code points, while a byte that belongs to no valid sequence becomes 0xDC00 plus its value,
 * so that encoding gives the same bytes back. A table runs whole strings through decodeEscaped and
 * encodeEscaped, and two tests feed Utf8EscapeDecoder byte by byte, asking ready before take and
 * calling finish where the input ends.
 */
#include "console/utf8_escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::u32string text;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class Utf8EscapeTest : public testing::TestWithParam<Case> {};

// Each case decodes to its code points and encodes back to its very bytes.
TEST_P(Utf8EscapeTest, DecodesAndEncodesBackEveryByte) {
  const Case& c = GetParam();
  EXPECT_EQ(decodeEscaped(c.bytes), c.text);
  EXPECT_EQ(encodeEscaped(c.text), c.bytes);
}

// The names become parts of the test names, which gtest limits to letters, digits and underscores.
// The case with a zero byte gives its lengths, 7 bytes and 3 code points, because a bare literal
// would end at that zero.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8EscapeTest,
    testing::Values(Case{"ascii", "Dark\t~\x7f", U"Dark\t~\x7f"},
                    Case{"two_bytes", "\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9"},
                    Case{"three_bytes", "\xe2\x82\xac", U"\u20ac"},
                    Case{"emoji", "\xf0\x9f\x90\x95", U"\U0001F415"},
                    Case{"smallest_and_largest", std::string("\x00\xc2\x80\xf4\x8f\xbf\xbf", 7),
                         std::u32string(U"\0\u0080\U0010FFFF", 3)},
                    Case{"lone_e9", "caf\xe9", U"caf\xdce9"}, Case{"lone_ff", "\xff", U"\xdcff"},
                    Case{"lone_continuation", "\x80\xbf", U"\xdc80\xdcbf"},
                    Case{"lone_leads", "\xc0\xc1\xf5\xfe", U"\xdcc0\xdcc1\xdcf5\xdcfe"},
                    Case{"overlong_two", "\xc0\xaf", U"\xdcc0\xdcaf"},
                    Case{"overlong_three", "\xe0\x80\xaf", U"\xdce0\xdc80\xdcaf"},
                    Case{"overlong_four", "\xf0\x80\x80\xaf", U"\xdcf0\xdc80\xdc80\xdcaf"},
                    Case{"surrogate", "\xed\xa0\x80", U"\xdced\xdca0\xdc80"},
                    Case{"an_escape_itself_in_utf8", "\xed\xb3\xa9", U"\xdced\xdcb3\xdca9"},
                    Case{"beyond_the_last_code_point", "\xf4\x90\x80\x80",
                         U"\xdcf4\xdc90\xdc80\xdc80"},
                    Case{"truncated_at_the_end", "a\xe2\x82", U"a\xdce2\xdc82"},
                    Case{"truncated_by_ascii", "\xf0\x9f\x90x", U"\xdcf0\xdc9f\xdc90x"},
                    Case{"truncated_by_a_new_sequence", "\xe2\xc3\xa9", U"\xdce2\u00e9"},
                    Case{"truncated_by_a_line_feed", "\xe9\n\xc3\xa9", U"\xdce9\n\u00e9"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

TEST(Utf8EscapeDecoderTest, HoldsABegunSequenceUntilItsLastByte) {
  Utf8EscapeDecoder decoder;
  decoder.push(0xf0);
  decoder.push(0x9f);
  decoder.push(0x90);
  EXPECT_FALSE(decoder.ready());
  decoder.push(0x95);
  ASSERT_TRUE(decoder.ready());
  EXPECT_EQ(decoder.take(), U'\U0001F415');
  EXPECT_FALSE(decoder.ready());
}

TEST(Utf8EscapeDecoderTest, FinishTurnsWhatIsHeldIntoEscapes) {
  Utf8EscapeDecoder decoder;
  // 0xC3 opens a two-byte sequence, so nothing is ready until finish gives it up as 0xDC00 + 0xC3
  // = 0xDCC3.
  decoder.push(0xc3);
  EXPECT_FALSE(decoder.ready());
  decoder.finish();
  ASSERT_TRUE(decoder.ready());
  EXPECT_EQ(decoder.take(), U'\xdcc3');
  EXPECT_FALSE(decoder.ready());
}

TEST(Utf8EscapeTest, EveryByteFromTheTopHalfAloneComesBack) {
  for (int byte = 0x80; byte <= 0xff; ++byte) {
    std::string bytes(1, static_cast<char>(byte));
    std::u32string text = decodeEscaped(bytes);
    ASSERT_EQ(text, std::u32string(1, static_cast<char32_t>(0xdc00 + byte))) << byte;
    EXPECT_EQ(encodeEscaped(text), bytes) << byte;
  }
}

TEST(Utf8EscapeTest, CodePointsThatNoUtf8HoldsHaveNoBytes) {
  // 0xDC7F and 0xDD00 lie just outside the escapes 0xDC80 to 0xDCFF, and 0xD800 is another lone
  // surrogate; all three are dropped. The literal is split because b would otherwise be read as a
  // further hex digit of \xdd00.
  EXPECT_EQ(encodeEscaped(U"a\xd800\xdc7f\xdd00"
                          U"b"),
            "ab");
  // One past U+10FFFF, the last code point.
  EXPECT_EQ(encodeEscaped(std::u32string(1, char32_t{0x110000})), "");
}

}  // namespace
