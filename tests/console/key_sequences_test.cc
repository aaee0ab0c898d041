/*
 * Feeds typed characters one at a time through a KeyTranslator and compares the joined results
 * with the keys expected. A table of typed and expected strings drives one parameterized test,
 * with DEL as the erase character. A separate test passes Ctrl-H as the erase character instead.
 */
#include "console/key_sequences.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything that `typed` gives the editor, each character taken in turn,
// with Backspace sending DEL.
std::u32string translate(const std::u32string& typed, char32_t erase = 0x7f) {
  // One translator serves the whole string, since a sequence such as ESC [ A spans several calls
  // of take and its state must last between them.
  KeyTranslator translator(erase);
  std::u32string keys;
  for (char32_t c : typed) {
    keys += translator.take(c);
  }
  return keys;
}

// Expected strings are built through keysOf, so the rows hold whatever keys stand for an action.
std::u32string action(EditAction a) { return keysOf(a); }

struct Translation {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* what;
  std::u32string typed;
  std::u32string keys;
};

// A hex escape takes in every hex digit after it, so ESC b is spelled \x1b\x62: \x1bb would be one
// character. In the mouse row, the three characters after ESC [ M go with the report, and only x
// is left.
const Translation kTranslations[] = {
    {"plain_text", U"ab\tc", U"ab\tc"},
    {"arrows_as_emacs_keys", U"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOH\x1b[F", U"\x10\x0e\x06\x02\x01\x05"},
    {"ctrl_and_alt_arrows_by_word", U"\x1b[1;5D\x1b[1;3C\x1b\x1b[D\x1bOc",
     action(EditAction::kPreviousWord) + action(EditAction::kNextWord) +
         action(EditAction::kPreviousWord) + action(EditAction::kNextWord)},
    {"shift_arrow_by_character", U"\x1b[1;2D", U"\x02"},
    {"keys_that_do_nothing", U"a\x1b[2~\x1b[5~\x1b[6~\x1bOP\x1b[15;5~\x1b[200~b\x1b[201~", U"ab"},
    {"delete_and_ctrl_delete", U"\x1b[3~\x1b[3;5~",
     action(EditAction::kDeleteNext) + action(EditAction::kDeleteNextWord)},
    {"meta_keys",
     U"\x1b\x62\x1b\x66\x1b\x64\x1b\x7f",  // ESC b, ESC f, ESC d, ESC DEL
     action(EditAction::kPreviousWord) + action(EditAction::kNextWord) +
         action(EditAction::kDeleteNextWord) + action(EditAction::kDeletePreviousWord)},
    {"other_meta_keys_pass", U"\x1b.", U"\x1b."},
    {"backspace_and_ctrl_backspace", U"\x7f\x08",
     action(EditAction::kDeletePrevious) + action(EditAction::kDeletePreviousWord)},
    {"ctrl_v_keeps_the_next_key", U"\x16\x01\x16\x1b", U"\x16\x01\x16\x1b"},
    {"ctrl_v_line_feed_ends_the_line", U"a\x16\nb\x16\r", U"a\nb\n"},
    // Ctrl-R, a, Backspace, Ctrl-R, then Right ends the search.
    {"search_keys_pass_untranslated", U"\x12\x61\x7f\x12\x1b[C\x7f",
     U"\x12\x61\x7f\x12\x06" + action(EditAction::kDeletePrevious)},
    {"a_broken_sequence_drops_what_came", U"\x1b[1\x01", U"\x01"},
    {"keypad_in_application_mode", U"\x1bOq\x1bOp\x1bOn\x1bOk\x1bOM", U"10.+\r"},
    {"mouse_report_dropped", U"\x1b[M !!x", U"x"},
};

class KeyTranslatorTest : public testing::TestWithParam<Translation> {};

TEST_P(KeyTranslatorTest, GivesTheEditorWholeKeys) {
  EXPECT_EQ(translate(GetParam().typed), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyTranslatorTest, testing::ValuesIn(kTranslations),
                         [](const testing::TestParamInfo<Translation>& info) {
                           return std::string(info.param.what);
                         });

// Where Backspace sends Ctrl-H, Ctrl-H deletes a character, and DEL too.
TEST(KeyTranslatorEraseTest, CtrlHIsBackspaceWhereTheTerminalErasesWithIt) {
  // The same 0x08 gives kDeletePreviousWord in the table, where erase is DEL.
  EXPECT_EQ(translate(U"\x08\x7f", 0x08),
            action(EditAction::kDeletePrevious) + action(EditAction::kDeletePrevious));
}

}  // namespace
