#include "console/visible_controls.h"

#include <algorithm>
#include <string_view>

namespace {

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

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

}  // namespace

std::string withVisibleControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    auto c = static_cast<unsigned char>(text[at]);
    size_t sequence = c >= 0x80 ? utf8SequenceAt(std::string_view(text).substr(at)) : 0;
    if (isControl(c) || (sequence == 0 && isC1Control(c))) {
      appendShown(shown, c);
      ++at;
    } else if (sequence == 2 && c == 0xc2 &&
               isC1Control(static_cast<unsigned char>(text[at + 1]))) {
      appendShown(shown, static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      size_t length = std::max<size_t>(sequence, 1);
      shown.append(text, at, length);
      at += length;
    }
  }
  return shown;
}
