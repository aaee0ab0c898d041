#include "console/utf8_escape.h"

#include <iterator>

namespace {

constexpr char32_t kEscapeBase = 0xdc00;  // U+DC80 for the byte 0x80

// The length of the sequence that `lead` begins; 0 for a byte that begins
// none (a continuation byte, or a lead of an overlong or out-of-range form).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether `byte` may follow `lead` as its second byte: the ranges that leave
// out the overlong forms, the surrogates and what lies beyond U+10FFFF.
bool mayFollowLead(unsigned char lead, unsigned char byte) {
  switch (lead) {
    case 0xe0:
      return byte >= 0xa0 && byte <= 0xbf;
    case 0xed:
      return byte >= 0x80 && byte <= 0x9f;
    case 0xf0:
      return byte >= 0x90 && byte <= 0xbf;
    case 0xf4:
      return byte >= 0x80 && byte <= 0x8f;
    default:
      return byte >= 0x80 && byte <= 0xbf;
  }
}

char32_t decodeSequence(const unsigned char* bytes, size_t length) {
  static const unsigned char kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  char32_t c = bytes[0] & kLeadBits[length];
  for (size_t at = 1; at < length; ++at) {
    c = (c << 6) | (bytes[at] & 0x3f);
  }
  return c;
}

bool isEscape(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xff; }

void appendUtf8(std::string& bytes, char32_t c) {
  auto put = [&bytes](char32_t bits) { bytes += static_cast<char>(bits); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xc0 | (c >> 6));
    put(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    put(0xe0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3f));
    put(0x80 | (c & 0x3f));
  } else {
    put(0xf0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3f));
    put(0x80 | ((c >> 6) & 0x3f));
    put(0x80 | (c & 0x3f));
  }
}

}  // namespace

void Utf8EscapeDecoder::push(unsigned char byte) {
  if (heldCount > 0) {
    bool continues = heldCount == 1 ? mayFollowLead(held[0], byte) : (byte & 0xc0) == 0x80;
    if (continues) {
      held[heldCount++] = byte;
      if (heldCount == needed) {
        putReady(decodeSequence(held, needed));
        heldCount = 0;
      }
      return;
    }
    // The byte that breaks a sequence may well begin the next one.
    escapeHeld();
  }
  if (byte < 0x80) {
    putReady(byte);
    return;
  }
  needed = sequenceLength(byte);
  if (needed == 0) {
    putReady(kEscapeBase + byte);
    return;
  }
  held[0] = byte;
  heldCount = 1;
}

void Utf8EscapeDecoder::finish() { escapeHeld(); }

char32_t Utf8EscapeDecoder::take() {
  char32_t c = readyQueue[readyFirst];
  readyFirst = (readyFirst + 1) % std::size(readyQueue);
  --readyCount;
  return c;
}

void Utf8EscapeDecoder::escapeHeld() {
  for (size_t at = 0; at < heldCount; ++at) {
    putReady(kEscapeBase + held[at]);
  }
  heldCount = 0;
}

void Utf8EscapeDecoder::putReady(char32_t c) {
  readyQueue[(readyFirst + readyCount) % std::size(readyQueue)] = c;
  ++readyCount;
}

std::u32string decodeEscaped(std::string_view bytes) {
  Utf8EscapeDecoder decoder;
  std::u32string text;
  auto takeReady = [&] {
    while (decoder.ready()) {
      text += decoder.take();
    }
  };
  for (char byte : bytes) {
    decoder.push(static_cast<unsigned char>(byte));
    takeReady();
  }
  decoder.finish();
  takeReady();
  return text;
}

std::string encodeEscaped(std::u32string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char32_t c : text) {
    if (isEscape(c)) {
      bytes += static_cast<char>(c - kEscapeBase);
    } else if (c <= 0x10ffff && (c < 0xd800 || c > 0xdfff)) {
      appendUtf8(bytes, c);
    }
  }
  return bytes;
}
