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

}  // namespace

std::string withVisibleControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    TextPiece piece = pieceAt(rest);
    if (piece.isControl && !laysOut(rest[0])) {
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
