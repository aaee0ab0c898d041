#include "storage/formats/save_format.h"

#include <algorithm>
#include <istream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <utility>

#include "model/field_text.h"
#include "model/home_kinds.h"
#include "storage/formats/text_lines.h"

namespace {

// A register of a million homes is some 80 MB; written 256 records (some
// 20 KB) at a time, the buffer stays small beside the homes while the
// system calls stay few.
const size_t kHomesPerChunk = 256;

// Line number of the tag line of the record at `index`, counted from 0.
int64_t recordLine(int64_t index) { return 2 + index * kLinesPerRecord; }

// Whether `line` begins with a number, as the count line must.
bool beginsWithNumber(std::string_view line) {
  size_t at = line.find_first_not_of(" \t\n\v\f\r");
  if (at != std::string_view::npos && (line[at] == '+' || line[at] == '-')) {
    ++at;
  }
  return at < line.size() && line[at] >= '0' && line[at] <= '9';
}

// The piece being read, as a stream buffer that tells where reading stands
// in it, which a string stream tells only through a virtual seek.
class PieceBuffer : public std::streambuf {
 public:
  // Reading starts again, at the start of `piece`.
  void reset(std::string piece) {
    text = std::move(piece);
    setg(text.data(), text.data(), text.data() + text.size());
  }

  std::string_view piece() const { return text; }

  size_t position() const { return static_cast<size_t>(gptr() - eback()); }

 private:
  std::string text;
};

// A load in progress: the piece being read, and what has been found so far.
struct Parse {
  const PieceSource& pieces;
  HomeList& homes;
  PieceBuffer piece{};
  std::istream in{&piece};
  std::ostringstream saved{};  // reused for each record that the save would write
  std::string savedText{};     // its buffer between two records
  LoadOutcome outcome{};
  int64_t rewrittenLines = 0;
  LoadWarning firstRewrite{};
  HomeList::iterator nextNode{};  // the first node made for a home not yet read
};

// The list's nodes are made a batch at a time, ahead of the homes that fill
// them, so that they lie together in memory instead of among the homes:
// every copy of the list reads each of its nodes, and one among the homes'
// blocks is a miss of the cache.
const int64_t kNodesPerBatch = 4096;

void appendHome(Parse& parse, Habitat* home, int64_t homesLeft) {
  if (parse.nextNode == parse.homes.end()) {
    parse.nextNode =
        parse.homes.insert(parse.homes.end(), std::min(kNodesPerBatch, homesLeft), nullptr);
  }
  *parse.nextNode++ = home;
}

// Drops the nodes that no home filled, as when the file ends early.
void dropEmptyNodes(Parse& parse) { parse.homes.erase(parse.nextNode, parse.homes.end()); }

// Gives `parse.in` the next piece once it has used up the one it holds;
// false when the input could not be read.
bool refill(Parse& parse) {
  if (parse.in.rdbuf()->in_avail() > 0) {
    return true;
  }
  std::string piece;
  parse.outcome.readFailure = parse.pieces(piece);
  parse.piece.reset(std::move(piece));
  parse.in.clear();
  return !parse.outcome.readFailure.failed();
}

// Compares `read`, lines of the file from line `firstLine` on, with `saved`,
// the same lines as the save writes them, line ends aside. Each line that
// differs is counted, and the first of all kept.
void compareLines(Parse& parse, std::string_view read, std::string_view saved, int64_t firstLine) {
  for (int64_t lineNumber = firstLine; !read.empty() || !saved.empty(); ++lineNumber) {
    std::string_view readLine = cutLine(read);
    std::string_view savedLine = cutLine(saved);
    if (readLine != savedLine && parse.rewrittenLines++ == 0) {
      parse.firstRewrite = {.kind = LoadWarning::kRewritten,
                            .line = lineNumber,
                            .read = std::string(readLine),
                            .saved = std::string(savedLine)};
    }
  }
}

// The one warning for every rewritten line found so far.
void warnOfRewrites(Parse& parse) {
  int64_t count = parse.rewrittenLines;
  if (count == 0) {
    return;
  }
  LoadWarning warning = parse.firstRewrite;
  warning.moreRewritten = count - 1;
  parse.outcome.warnings.push_back(std::move(warning));
  if (parse.outcome.damage == LoadOutcome::kNone) {
    parse.outcome.damage = LoadOutcome::kRewritten;
  }
}

// Ends the load at the damage that `warning` tells of, after the rewrites
// before it.
void stopAtDamage(Parse& parse, LoadOutcome::Damage damage, LoadWarning warning) {
  warnOfRewrites(parse);
  parse.outcome.warnings.push_back(std::move(warning));
  parse.outcome.damage = damage;
}

// The warning of `kind` at the record at `index`, of the `numberOfHomes`
// that the first line counts.
LoadWarning atRecord(LoadWarning::Kind kind, int32_t index, int32_t numberOfHomes) {
  return {.kind = kind, .line = recordLine(index), .loaded = index, .counted = numberOfHomes};
}

// Compares the record of `home` as read, `read`, with the record that the
// save would write for it, from line `firstLine` of the file on.
void compareRecord(Parse& parse, std::string_view read, const Habitat& home, int64_t firstLine) {
  parse.savedText.clear();
  parse.saved.str(std::move(parse.savedText));
  home.save(parse.saved);
  parse.savedText = std::move(parse.saved).str();
  if (read != parse.savedText) {
    compareLines(parse, read, parse.savedText, firstLine);
  }
}

// Loads the record at `index` of the `numberOfHomes` counted; false when the
// load must stop there.
bool loadRecord(Parse& parse, int32_t index, int32_t numberOfHomes) {
  if (!refill(parse)) {
    return false;
  }
  size_t start = parse.piece.position();
  // Read into the model's buffer of lines, which the home's load reuses.
  std::string_view tag = nextLineOf(parse.in);
  if (parse.in.fail()) {
    stopAtDamage(parse, LoadOutcome::kPartlyWritten,
                 atRecord(LoadWarning::kEndsBeforeRecord, index, numberOfHomes));
    return false;
  }
  Habitat* home = newHomeOfKind(tag);
  if (home == nullptr) {
    LoadWarning unknown = atRecord(LoadWarning::kUnknownKind, index, numberOfHomes);
    unknown.read = std::string(tag);
    stopAtDamage(parse, LoadOutcome::kDamaged, std::move(unknown));
    return false;
  }
  bool savedAsRead = home->load(parse.in);
  if (parse.in.fail()) {
    delete home;
    stopAtDamage(parse, LoadOutcome::kPartlyWritten,
                 atRecord(LoadWarning::kEndsInsideRecord, index, numberOfHomes));
    return false;
  }
  appendHome(parse, home, numberOfHomes - index);
  // Only a record whose lines the model cannot vouch for is saved again to
  // be compared, for formatting every record again is much of the work.
  if (!savedAsRead) {
    std::string_view read = parse.piece.piece().substr(start, parse.piece.position() - start);
    compareRecord(parse, read, *home, recordLine(index));
  }
  return true;
}

// Whether the file ends after the `loaded` homes that `countLine` counts,
// as it must to be whole.
bool endsAfterTheRecords(Parse& parse, const std::string& countLine, int32_t loaded) {
  if (!refill(parse)) {
    return false;
  }
  std::string line;
  if (!std::getline(parse.in, line)) {
    return true;
  }
  // Said at the line that is wrong: the count line itself when it holds no
  // number, else the first line past the homes that it counts.
  if (!beginsWithNumber(countLine)) {
    stopAtDamage(parse, LoadOutcome::kDamaged,
                 {.kind = LoadWarning::kNoCount, .line = 1, .read = countLine});
    return false;
  }
  stopAtDamage(parse, LoadOutcome::kDamaged, atRecord(LoadWarning::kPastTheCount, loaded, loaded));
  return false;
}

// The save writes the count of the homes loaded, known only once they are,
// so the count line is compared last; being the file's first line, its
// rewrite is the first to name. A byte-order mark before it is not saved.
void compareCountLine(Parse& parse, const std::string& countLine, bool byteOrderMark,
                      int32_t loaded) {
  int64_t recordRewrites = std::exchange(parse.rewrittenLines, 0);
  LoadWarning firstRecordRewrite = parse.firstRewrite;
  compareLines(parse, countLine, std::to_string(loaded), 1);
  if (byteOrderMark && parse.rewrittenLines == 0) {
    parse.rewrittenLines = 1;
    parse.firstRewrite = {.kind = LoadWarning::kByteOrderMark, .line = 1, .read = countLine};
  }
  if (parse.rewrittenLines == 0) {
    parse.firstRewrite = firstRecordRewrite;
  }
  parse.rewrittenLines += recordRewrites;
}

// Skips the UTF-8 byte-order mark that some editors put before the first
// line; false when there is none.
bool skipByteOrderMark(Parse& parse) {
  if (!parse.piece.piece().starts_with("\xef\xbb\xbf")) {
    return false;
  }
  parse.in.ignore(3);
  return true;
}

// Whether the file starts with a UTF-16 byte-order mark, little- or
// big-endian, as a Windows editor saves "Unicode" text.
bool startsAsUtf16(std::string_view bytes) {
  return bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff");
}

// Reads the count line and the records it counts, to the end of the file.
void parseRecords(Parse& parse) {
  // A stream swallows a failed allocation as a failed read, which would pass
  // for a file cut short; let it out instead.
  parse.in.exceptions(std::ios::badbit);
  parse.saved.exceptions(std::ios::badbit);
  if (!refill(parse)) {
    return;
  }
  // Its bytes make no line of UTF-8: said once, of the whole file.
  if (startsAsUtf16(parse.piece.piece())) {
    stopAtDamage(parse, LoadOutcome::kDamaged, {.kind = LoadWarning::kUtf16});
    return;
  }
  bool byteOrderMark = skipByteOrderMark(parse);
  std::string countLine;
  bool hasCountLine = static_cast<bool>(std::getline(parse.in, countLine));
  int32_t numberOfHomes = parseInt(countLine);
  for (int32_t index = 0; index < numberOfHomes; ++index) {
    if (!loadRecord(parse, index, numberOfHomes)) {
      return;
    }
  }
  int32_t loaded = std::max(numberOfHomes, 0);
  if (!endsAfterTheRecords(parse, countLine, loaded)) {
    return;
  }
  if (hasCountLine) {
    compareCountLine(parse, countLine, byteOrderMark, loaded);
  }
  warnOfRewrites(parse);
}

}  // namespace

Habitat* newHomeOfKind(std::string_view tag) {
  const HomeKind* kind = kindTagged(tag);
  return kind != nullptr ? kind->newEmptyHome() : nullptr;
}

LoadOutcome parseSaveFile(const PieceSource& pieces, HomeList& homes) {
  Parse parse{pieces, homes};
  parse.nextNode = homes.end();
  try {
    parseRecords(parse);
  } catch (...) {
    dropEmptyNodes(parse);
    throw;
  }
  dropEmptyNodes(parse);
  return std::move(parse.outcome);
}

ContentSource saveFileOf(const HomeList& homes) {
  return [&homes, countWritten = false, next = homes.begin()](std::string& chunk) mutable {
    // Written into the empty chunk's own buffer, which the previous chunk grew.
    std::ostringstream outFile(std::move(chunk));
    // A stream swallows a failed allocation and writes on, cut short; the
    // save must fail instead.
    outFile.exceptions(std::ios::badbit);
    try {
      if (!countWritten) {
        outFile << homes.size() << '\n';
        countWritten = true;
      }
      for (size_t written = 0; written < kHomesPerChunk && next != homes.end(); ++written, ++next) {
        (*next)->save(outFile);
      }
    } catch (const std::bad_alloc&) {
      return outOfMemory();
    }
    chunk = std::move(outFile).str();
    return FileError();
  };
}
