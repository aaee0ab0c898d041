#ifndef HABITATS_CONSOLE_UTF8_ESCAPE_H_
#define HABITATS_CONSOLE_UTF8_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

// Bytes as code points and back, so that text in UTF-8 can be edited by the
// character while every other byte survives: a byte that is not part of a
// valid sequence (a lone byte from 0x80 up, an overlong form, a surrogate, a
// sequence cut short, anything beyond U+10FFFF) stands for itself as the
// code point U+DC80 + byte, which no valid UTF-8 gives.

// Decodes bytes as they come, one at a time.
class Utf8EscapeDecoder {
 public:
  // Takes the next byte; the code points that it completes are then ready.
  // Take every one ready before the next push.
  void push(unsigned char byte);

  // Gives up the sequence begun, if any: its bytes become escapes, ready.
  void finish();

  bool ready() const { return readyCount > 0; }

  // The next code point ready; only while ready().
  char32_t take();

 private:
  void escapeHeld();
  void putReady(char32_t c);

  // A sequence begun: its bytes so far, and how many it needs in all.
  unsigned char held[4] = {};
  size_t heldCount = 0;
  size_t needed = 0;
  // At most a whole sequence's escapes and the byte that broke it.
  char32_t readyQueue[5] = {};
  size_t readyFirst = 0;
  size_t readyCount = 0;
};

// All of `bytes` as code points.
std::u32string decodeEscaped(std::string_view bytes);

// The bytes that `text` stands for: UTF-8 for each code point, the byte
// itself for each escape. A code point that no UTF-8 can hold (another
// surrogate, or beyond U+10FFFF) has no bytes.
std::string encodeEscaped(std::u32string_view text);

#endif  // HABITATS_CONSOLE_UTF8_ESCAPE_H_
