#ifndef HABITATS_CONSOLE_KEY_SEQUENCES_H_
#define HABITATS_CONSOLE_KEY_SEQUENCES_H_

#include <string>
#include <string_view>

// The keys that a terminal sends as escape sequences, taken whole and
// turned into the keys that the line editor binds, so that no part of a
// sequence is ever inserted into an answer. CSI and SS3 sequences are read
// to their final character, with their parameters and modifiers; those of
// keys that edit nothing (Insert, Page Up and Down, the function keys, the
// markers of a bracketed paste) give nothing.

// What the editor does for the keys that it reads as Ctrl-X followed by a
// character of the private use area, which no terminal sends for a key.
enum class EditAction : char32_t {
  kPreviousWord = 0xE000,
  kNextWord,
  kDeleteNextWord,
  kDeletePreviousWord,
  kDeletePrevious,
  kDeleteNext,
  kPreviousHistory,
  kNextHistory,
};

// The keys that the editor binds to `action`.
std::u32string keysOf(EditAction action);

// Translates the characters typed, one at a time, into those the editor
// reads. Motions that emacs has a control key for become that key (Left is
// Ctrl-B, Up Ctrl-P), so that they also end an incremental search, which
// takes any other key but those of its own as the end of the search and
// carries it out.
class KeyTranslator {
 public:
  // `erase` is the terminal's erase character, which Backspace sends.
  explicit KeyTranslator(char32_t erase);

  // Takes the next character typed; gives what the editor is to read for
  // it: nothing while a sequence is still coming, or for a key that does
  // nothing.
  std::u32string take(char32_t c);

  // Starts a new line: no sequence and no search under way.
  void reset();

 private:
  std::u32string takeAfterEscape(char32_t c);
  std::u32string takeInSequence(char32_t c);
  std::u32string takeAlone(char32_t c);
  std::u32string metaKey(char32_t c) const;
  // Notes whether `keys` go on an incremental search or end it.
  std::u32string delivered(std::u32string keys);

  char32_t erase;
  // ESC and what has come after it of a sequence not yet whole.
  std::u32string held;
  // An ESC came before the sequence, as some terminals send Alt.
  bool alt = false;
  // Ctrl-V came: the next key is taken as it is.
  bool quoting = false;
  // An incremental search is under way, whose keys pass untranslated.
  bool searching = false;
  // Bytes of a mouse report still to come, which edit nothing.
  int skipping = 0;
};

#endif  // HABITATS_CONSOLE_KEY_SEQUENCES_H_
