#include "storage/journal_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "storage/save_format.h"

namespace {

const char kMagic[] = "habitats journal 1";
const int kLinesPerRecord = 6;

std::string_view nextLine(std::string_view& text, bool& whole) {
  size_t end = text.find('\n');
  whole = end != std::string_view::npos;
  std::string_view line = text.substr(0, whole ? end : text.size());
  text.remove_prefix(whole ? end + 1 : text.size());
  return line;
}

// Reads the next number of `line`, after one blank unless it is the first.
template <typename Number>
bool readNumber(std::string_view& line, Number& number, int base = 10) {
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number, base);
  if (error != std::errc() || end == line.data()) {
    return false;
  }
  line.remove_prefix(static_cast<size_t>(end - line.data()));
  if (!line.empty() && (line.front() == ' ' || line.front() == '.')) {
    line.remove_prefix(1);
  }
  return true;
}

bool parseIdentity(std::string_view line, SavedFileIdentity& identity) {
  if (!line.starts_with("extends ")) {
    return false;
  }
  line.remove_prefix(8);
  return readNumber(line, identity.device) && readNumber(line, identity.inode) &&
         readNumber(line, identity.size) && readNumber(line, identity.seconds) &&
         readNumber(line, identity.nanoseconds) && readNumber(line, identity.homes) && line.empty();
}

// Whether `record` is six lines that load into a home of a known kind.
bool isWholeRecord(const std::string& record) {
  if (std::count(record.begin(), record.end(), '\n') != kLinesPerRecord ||
      !record.ends_with('\n')) {
    return false;
  }
  HomeList homes;
  LoadOutcome loaded = parseSaveFile(recordPiecesOf("1\n" + record), homes);
  bool whole = homes.size() == 1 && loaded.damage != LoadOutcome::kDamaged &&
               loaded.damage != LoadOutcome::kPartlyWritten;
  releaseHomes(homes);
  return whole;
}

// Takes the next framed record off `text`; false when none whole is left.
bool takeRecord(std::string_view& text, std::string& record) {
  bool whole = false;
  std::string_view frame = nextLine(text, whole);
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
  return crc32Of(record) == crc && isWholeRecord(record);
}

}  // namespace

std::string journalHeader(const SavedFileIdentity& identity) {
  char nanoseconds[16];
  std::snprintf(nanoseconds, sizeof nanoseconds, "%09lld",
                static_cast<long long>(identity.nanoseconds));
  return std::string(kMagic) + "\nextends " + std::to_string(identity.device) + " " +
         std::to_string(identity.inode) + " " + std::to_string(identity.size) + " " +
         std::to_string(identity.seconds) + "." + nanoseconds + " " +
         std::to_string(identity.homes) + "\n";
}

std::string journalRecord(const Habitat& home) {
  std::string record = recordOf(home);
  char frame[48];
  std::snprintf(frame, sizeof frame, "record %zu %08x\n", record.size(), crc32Of(record));
  return frame + record;
}

JournalContent parseJournal(std::string_view text) {
  JournalContent content;
  bool whole = false;
  if (nextLine(text, whole) != kMagic || !whole) {
    return content;
  }
  std::string_view identity = nextLine(text, whole);
  if (!whole || !parseIdentity(identity, content.extends)) {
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
