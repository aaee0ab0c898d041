#include "storage/journal_format.h"

#include <charconv>
#include <cstdio>

#include "storage/text_lines.h"

namespace {

const char kMagic[] = "habitats journal 1";

// Reads the number at the start of `line` in `base`, then one blank if
// there is one.
template <typename Number>
bool readNumber(std::string_view& line, Number& number, int base = 10) {
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number, base);
  if (error != std::errc() || end == line.data()) {
    return false;
  }
  line.remove_prefix(static_cast<size_t>(end - line.data()));
  if (line.starts_with(' ')) {
    line.remove_prefix(1);
  }
  return true;
}

// Takes the next framed record off `text`; false when none whole is left.
bool takeRecord(std::string_view& text, std::string& record) {
  bool whole = false;
  std::string_view frame = cutLine(text, &whole);
  size_t length = 0;
  uint32_t crc = 0;
  if (!whole || !frame.starts_with("record ")) {
    return false;
  }
  frame.remove_prefix(7);
  if (!readNumber(frame, length) || !readNumber(frame, crc, 16) || !frame.empty() ||
      text.size() < length) {
    return false;
  }
  record = std::string(text.substr(0, length));
  text.remove_prefix(length);
  return crc32Of(record) == crc;
}

}  // namespace

std::string journalHeader(std::string_view header) { return joined({kMagic, "\n", header, "\n"}); }

std::string framedRecord(std::string_view record) {
  char frame[48];
  std::snprintf(frame, sizeof frame, "record %zu %08x\n", record.size(), crc32Of(record));
  return joined({frame, record});
}

JournalText parseJournal(std::string_view text) {
  JournalText content;
  bool whole = false;
  if (cutLine(text, &whole) != kMagic || !whole) {
    return content;
  }
  content.header = std::string(cutLine(text, &whole));
  if (!whole) {
    return content;
  }
  content.known = true;
  while (!text.empty()) {
    std::string record;
    if (!takeRecord(text, record)) {
      content.lastLeftOut = true;
      break;
    }
    content.records.push_back(std::move(record));
  }
  return content;
}

uint32_t crc32Of(std::string_view bytes) {
  uint32_t crc = 0xffffffffU;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}
