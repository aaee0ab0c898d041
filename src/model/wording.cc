/*
 * Words counts and quotations for messages; a quotation is built piece by piece through pieceAt,
 * each piece copied whole or escaped whole.
 */
#include "model/wording.h"

#include "model/text_controls.h"

std::string counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string inQuotes(std::string_view text) {
  // A line can be megabytes long.
  const size_t kQuotedBytes = 60;
  static const char kHex[] = "0123456789abcdef";
  std::string_view quoted = text.substr(0, kQuotedBytes);
  std::string result = "\"";
  for (size_t at = 0; at < quoted.size();) {
    // The loop condition keeps this view from being empty, as pieceAt requires. A character split
    // by the cut comes back as single bytes.
    TextPiece piece = pieceAt(quoted.substr(at));
    std::string_view bytes = quoted.substr(at, piece.length);
    at += piece.length;
    if (!piece.isControl) {
      result.append(bytes);
      continue;
    }
    for (char c : bytes) {
      auto byte = static_cast<unsigned char>(c);
      // High half first: ESC, 0x1b, gives \x1b, and U+0085 gives \xc2\x85.
      result.append("\\x").push_back(kHex[byte >> 4]);
      result.push_back(kHex[byte & 0xf]);
    }
  }
  result.append("\"");
  if (text.size() > kQuotedBytes) {
    result.append("... (cut; the line has ").append(std::to_string(text.size())).append(" bytes)");
  }
  return result;
}
