#ifndef HABITATS_MODEL_TEXT_CONTROLS_H_
#define HABITATS_MODEL_TEXT_CONTROLS_H_

#include <cstddef>
#include <string_view>

// Which bytes of a stored text a terminal would obey rather than show: the
// C0 controls and DEL, and the C1 controls, as the code points U+0080 to
// U+009F in UTF-8 or as bytes 0x80 to 0x9f that are part of no UTF-8
// sequence (some terminals take 0x9b as ESC and [). Every other character,
// in any language, is shown as it is.

// The piece that a text starts with: a control, a whole valid UTF-8
// sequence, or one byte that is neither.
struct TextPiece {
  size_t length;  // in bytes, at least 1
  bool isControl;
};

// The piece at the start of `text`, which must not be empty. A byte of a
// sequence that is cut short or not valid UTF-8 is a piece of its own.
TextPiece pieceAt(std::string_view text);

#endif  // HABITATS_MODEL_TEXT_CONTROLS_H_
