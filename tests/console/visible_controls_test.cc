#include "console/visible_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleControlsTest, ShowsControlCharactersInCaretNotation) {
  EXPECT_EQ(withVisibleControls("a\x1b[2Jb"), "a^[[2Jb");
  EXPECT_EQ(withVisibleControls(std::string("\x07\x7f\x01\x1f\r", 5)), "^G^?^A^_^M");
  EXPECT_EQ(withVisibleControls(std::string("\0", 1)), "^@");
  EXPECT_EQ(withVisibleControls("tab\tline\nend"), "tab\tline\nend");
  EXPECT_EQ(withVisibleControls("\xc3\xa9t\xc3\xa9 \xc4\x80 \xe2\x82\xac \xf0\x9f\x90\x94 \xff"),
            "\xc3\xa9t\xc3\xa9 \xc4\x80 \xe2\x82\xac \xf0\x9f\x90\x94 \xff");
}

// C1 controls, which some terminals obey as ESC and [: the code points
// U+0080 to U+009F, and the bytes 0x80 to 0x9f that are part of no UTF-8
// sequence; a byte of a sequence that is not whole or not valid is alone.
TEST(VisibleControlsTest, ShowsC1ControlsAsCatDashVDoes) {
  EXPECT_EQ(withVisibleControls("a\xc2\x9b"
                                "2J"),
            "aM-^[2J");
  EXPECT_EQ(withVisibleControls("\x9b\x80\x9f"), "M-^[M-^@M-^_");
  EXPECT_EQ(withVisibleControls("\xc2\x80\xc2\x9f\xc2\xa0"), "M-^@M-^_\xc2\xa0");
  EXPECT_EQ(withVisibleControls("\xe2\x9b"), "\xe2M-^[") << "a sequence cut short";
  EXPECT_EQ(withVisibleControls("\xe0\x80\x9b"), "\xe0M-^@M-^[") << "an overlong form";
  EXPECT_EQ(withVisibleControls("\xed\xa0\x80"), "\xed\xa0M-^@") << "a surrogate";
}

// A name in a message is quoted, and its tabs and line feeds are shown too,
// so that the message stays on one line.
TEST(VisibleControlsTest, QuotedNameStaysOnOneLine) {
  EXPECT_EQ(quoted("save.dat"), "'save.dat'");
  EXPECT_EQ(quoted("a\tb\nc\x1b"), "'a^Ib^Jc^['");
  EXPECT_EQ(quoted("\xc3\xa9t\xc3\xa9"), "'\xc3\xa9t\xc3\xa9'");
}

}  // namespace
