#include "storage/formats/journal_format.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "storage/formats/checksum.h"
#include "storage/formats/text_lines.h"

namespace {

const char kFormat1[] = "habitats journal 1";
const std::string_view kFormat2 = "habitats journal 2 ";
const size_t kNonceDigits = 16;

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

std::string frameStart(std::string_view nonce) {
  return nonce.empty() ? std::string("record ") : joined({"record ", nonce, " "});
}

// A pass over a journal's records, the frame line of each record naming its
// length and CRC-32. A crash or an edit may leave lines that look like
// frames and claim much of what follows; each is checked at a cost that
// does not grow with its claim, so the pass stays linear in the text.
class RecordScan {
 public:
  RecordScan(std::string_view whole, std::string_view frameStart)
      : whole(whole), start(frameStart), crcs(whole) {}

  // Takes the framed record at the start of `text`, a part of the whole,
  // off it; false, with `text` as it was, when none whole is there.
  bool takeRecord(std::string_view& text, std::string& record) {
    std::string_view rest = text;
    bool whole = false;
    std::string_view frame = cutLine(rest, &whole);
    size_t length = 0;
    uint32_t crc = 0;
    if (!whole || !frame.starts_with(start)) {
      return false;
    }
    frame.remove_prefix(start.size());
    if (!readNumber(frame, length) || !readNumber(frame, crc, 16) || !frame.empty() ||
        rest.size() < length || crcs.of(offsetOf(rest), length) != crc) {
      return false;
    }
    record = std::string(rest.substr(0, length));
    text = rest.substr(length);
    return true;
  }

  // Drops the bytes of `text`, whose start is no whole record, up to the
  // next frame at which a whole record starts, or all of them when there is
  // none.
  void skipToNextRecord(std::string_view& text) {
    size_t at = 0;
    while ((at = text.find(start, at + 1)) != std::string_view::npos) {
      std::string_view candidate = text.substr(at);
      std::string record;
      if (takeRecord(candidate, record)) {
        text.remove_prefix(at);
        return;
      }
    }
    text = {};
  }

 private:
  size_t offsetOf(std::string_view part) const {
    return static_cast<size_t>(part.data() - whole.data());
  }

  std::string_view whole;
  std::string_view start;
  Crc32Ranges crcs;
};

bool isNonce(std::string_view text) {
  return text.size() == kNonceDigits &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The nonce of the first line `line` of a journal, "" for format 1; false
// for no journal's.
bool readFirstLine(std::string_view line, std::string& nonce) {
  if (line == kFormat1) {
    nonce.clear();
    return true;
  }
  if (!line.starts_with(kFormat2) || !isNonce(line.substr(kFormat2.size()))) {
    return false;
  }
  nonce = std::string(line.substr(kFormat2.size()));
  return true;
}

// Whether `text`, which holds no whole header, holds no frame either, of
// either format, whatever else it holds.
bool holdsNoFrame(std::string_view text) { return text.find("record ") == std::string_view::npos; }

}  // namespace

std::string newNonce() {
  std::random_device device;
  uint64_t value = (uint64_t{device()} << 32) | device();
  char digits[kNonceDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

std::string journalStart(std::string_view nonce, std::string_view header) {
  return joined({kFormat2, nonce, "\n", header, "\n"});
}

bool mayBeAJournal(std::string_view start) {
  if (start.size() < kJournalStartBytes) {
    return kFormat2.starts_with(start);
  }
  return start == joined({kFormat1, "\n"}) || start == kFormat2;
}

std::string frameLine(std::string_view nonce, size_t length, uint32_t crc) {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%zu %08x\n", length, crc);
  return joined({frameStart(nonce), numbers});
}

std::string framedRecord(std::string_view nonce, std::string_view record) {
  return joined({frameLine(nonce, record.size(), crc32Of(record)), record});
}

JournalText parseJournal(std::string_view text) {
  JournalText content;
  std::string_view whole = text;
  bool lineWhole = false;
  if (!readFirstLine(cutLine(text, &lineWhole), content.nonce) || !lineWhole) {
    content.holdsNothing = holdsNoFrame(whole);
    return content;
  }
  content.header = std::string(cutLine(text, &lineWhole));
  if (!lineWhole) {
    content.holdsNothing = holdsNoFrame(whole);
    return content;
  }
  content.known = true;
  content.headerSize = whole.size() - text.size();
  std::string start = frameStart(content.nonce);
  RecordScan scan(text, start);
  while (!text.empty()) {
    std::string record;
    if (scan.takeRecord(text, record)) {
      content.records.push_back(std::move(record));
    } else {
      ++content.leftOut;
      scan.skipToNextRecord(text);
    }
  }
  return content;
}
