#include "storage/journal_format.h"

#include <charconv>
#include <cstdio>

#include "storage/checksum.h"
#include "storage/text_lines.h"

namespace {

const char kMagic[] = "habitats journal 1";
const std::string_view kFrameStart = "record ";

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

// Takes the framed record at the start of `text` off it; false, with `text`
// as it was, when none whole is there.
bool takeRecord(std::string_view& text, std::string& record) {
  std::string_view rest = text;
  bool whole = false;
  std::string_view frame = cutLine(rest, &whole);
  size_t length = 0;
  uint32_t crc = 0;
  if (!whole || !frame.starts_with(kFrameStart)) {
    return false;
  }
  frame.remove_prefix(kFrameStart.size());
  if (!readNumber(frame, length) || !readNumber(frame, crc, 16) || !frame.empty() ||
      rest.size() < length || crc32Of(rest.substr(0, length)) != crc) {
    return false;
  }
  record = std::string(rest.substr(0, length));
  text = rest.substr(length);
  return true;
}

// Drops the bytes of `text`, whose start is no whole record, up to the next
// frame at which a whole record starts, or all of them when there is none.
void skipToNextRecord(std::string_view& text) {
  size_t at = 0;
  while ((at = text.find(kFrameStart, at + 1)) != std::string_view::npos) {
    std::string_view candidate = text.substr(at);
    std::string record;
    if (takeRecord(candidate, record)) {
      text.remove_prefix(at);
      return;
    }
  }
  text = {};
}

}  // namespace

std::string journalHeader(std::string_view header) { return joined({kMagic, "\n", header, "\n"}); }

bool mayBeAJournal(std::string_view start) { return start == joined({kMagic, "\n"}); }

std::string frameLine(size_t length, uint32_t crc) {
  char frame[48];
  std::snprintf(frame, sizeof frame, "record %zu %08x\n", length, crc);
  return frame;
}

std::string framedRecord(std::string_view record) {
  return joined({frameLine(record.size(), crc32Of(record)), record});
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
    if (takeRecord(text, record)) {
      content.records.push_back(std::move(record));
    } else {
      ++content.leftOut;
      skipToNextRecord(text);
    }
  }
  return content;
}
