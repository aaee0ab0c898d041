#include "model/text_controls.h"

namespace {

bool isC0ControlOrDelete(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool isC1Control(unsigned char c) { return c >= 0x80 && c <= 0x9f; }

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of `text`, 0 for none:
// no overlong form, no surrogate, nothing beyond U+10FFFF.
size_t utf8SequenceAt(std::string_view text) {
  auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(0);
  size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                  : lead >= 0xe0 && lead <= 0xef ? 3
                  : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                 : 0;
  if (length == 0 || text.size() < length) {
    return 0;
  }
  for (size_t at = 1; at < length; ++at) {
    if (!isContinuation(byte(at))) {
      return 0;
    }
  }
  unsigned char second = byte(1);
  bool overlongOrOutOfRange = (lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) ||
                              (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f);
  return overlongOrOutOfRange ? 0 : length;
}

}  // namespace

TextPiece pieceAt(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    return {1, isC0ControlOrDelete(lead)};
  }
  size_t sequence = utf8SequenceAt(text);
  if (sequence == 0) {
    return {1, isC1Control(lead)};
  }
  // U+0080 to U+009F are the two bytes 0xc2 0x80 to 0xc2 0x9f.
  bool isC1CodePoint = lead == 0xc2 && isC1Control(static_cast<unsigned char>(text[1]));
  return {sequence, isC1CodePoint};
}
