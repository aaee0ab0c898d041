#include "console/visible_controls.h"

#include <string_view>

#include "model/text_controls.h"

namespace {

// `cat -v`'s notation of the control `c`: ^ and the character 0x40 away,
// after M- for one of the C1 range.
void appendShown(std::string& shown, unsigned char c) {
  if (c >= 0x80) {
    shown += "M-";
    c &= 0x7f;
  }
  shown += '^';
  shown += static_cast<char>(c ^ 0x40);
}

// The tab and the line feed lay a listing out; they are not there to be shown.
bool laysOut(char c) { return c == '\t' || c == '\n'; }

// `text` with its controls shown; the tab and the line feed too, unless
// `keepLayout`.
std::string shownControls(const std::string& text, bool keepLayout) {
  std::string shown;
  shown.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    TextPiece piece = pieceAt(rest);
    if (piece.isControl && !(keepLayout && laysOut(rest[0]))) {
      // A C1 control in UTF-8 is shown by its code point's low byte, as a
      // lone byte of that value is.
      appendShown(shown, static_cast<unsigned char>(rest[piece.length - 1]));
    } else {
      shown.append(rest.substr(0, piece.length));
    }
    rest.remove_prefix(piece.length);
  }
  return shown;
}

}  // namespace

std::string withVisibleControls(const std::string& text) { return shownControls(text, true); }

std::string quoted(const std::string& name) { return "'" + shownControls(name, false) + "'"; }
