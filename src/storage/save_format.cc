#include "storage/save_format.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <utility>

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/field_text.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

const int kLinesPerRecord = 6;
// A register of a million homes is some 80 MB; written 256 records (some
// 20 KB) at a time, the buffer stays small beside the homes while the
// system calls stay few.
const size_t kHomesPerChunk = 256;

std::string homesText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " home" : " homes");
}

// Line number of the tag line of the record at `index`, counted from 0.
int64_t recordLine(int64_t index) { return 2 + index * kLinesPerRecord; }

// Built by appending: GCC 12 at -O3 misreads `"\"" + std::string` as an
// overlapping copy and warns with -Wrestrict.
std::string inQuotes(std::string_view text) {
  std::string result = "\"";
  return result.append(text).append("\"");
}

// Cuts the first line off `text`, without its line end.
std::string_view nextLine(std::string_view& text) {
  size_t end = std::min(text.find('\n'), text.size());
  std::string_view line = withoutCarriageReturn(text.substr(0, end));
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

// A load in progress: the piece being read, and what has been found so far.
struct Parse {
  const PieceSource& pieces;
  HomeList& homes;
  std::istringstream in{};
  LoadOutcome outcome{};
  int64_t rewrittenLines = 0;
  LoadWarning firstRewrite{};
};

// Gives `parse.in` the next piece once it has used up the one it holds;
// false when the input could not be read.
bool refill(Parse& parse) {
  if (parse.in.rdbuf()->in_avail() > 0) {
    return true;
  }
  std::string piece;
  parse.outcome.readFailure = parse.pieces(piece);
  parse.in.str(std::move(piece));
  parse.in.clear();
  return !parse.outcome.readFailure.failed();
}

// Where `in` stands in its piece. Not tellg, which fails and gives -1 once a
// last line without a line end has set eofbit.
std::streamoff positionIn(std::istringstream& in) {
  return in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
}

// Compares `read`, lines of the file from line `firstLine` on, with `saved`,
// the same lines as the save writes them, line ends aside. Each line that
// differs is counted, and the first of all kept.
void compareLines(Parse& parse, std::string_view read, std::string_view saved, int64_t firstLine) {
  for (int64_t lineNumber = firstLine; !read.empty() || !saved.empty(); ++lineNumber) {
    std::string_view readLine = nextLine(read);
    std::string_view savedLine = nextLine(saved);
    if (readLine != savedLine && parse.rewrittenLines++ == 0) {
      parse.firstRewrite = {lineNumber,
                            inQuotes(readLine) + " will be saved as " + inQuotes(savedLine)};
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
  if (count > 1) {
    warning.what += ", and " + std::to_string(count - 1) +
                    (count == 2 ? " more line" : " more lines") + " will be saved differently";
  }
  parse.outcome.warnings.push_back(std::move(warning));
  if (parse.outcome.damage == LoadOutcome::kNone) {
    parse.outcome.damage = LoadOutcome::kRewritten;
  }
}

// Ends the load at damage found at `line`, after the rewrites before it.
void stopAtDamage(Parse& parse, LoadOutcome::Damage damage, int64_t line, std::string what) {
  warnOfRewrites(parse);
  parse.outcome.warnings.push_back({line, std::move(what)});
  parse.outcome.damage = damage;
}

// Loads the record at `index` of the `numberOfHomes` counted; false when the
// load must stop there.
bool loadRecord(Parse& parse, int32_t index, int32_t numberOfHomes) {
  if (!refill(parse)) {
    return false;
  }
  std::streamoff start = positionIn(parse.in);
  std::string tag;
  if (!readSavedLine(parse.in, tag)) {
    stopAtDamage(parse, LoadOutcome::kPartlyWritten, recordLine(index),
                 "the file ends after " + std::to_string(index) + " of the " +
                     homesText(numberOfHomes) + " it counts");
    return false;
  }
  Habitat* home = newHomeOfKind(tag);
  if (home == nullptr) {
    stopAtDamage(
        parse, LoadOutcome::kDamaged, recordLine(index),
        "unknown kind of home " + inQuotes(tag) + "; this record and all after it were not loaded");
    return false;
  }
  long rewrittenBefore = rewrittenLines(parse.in);
  home->load(parse.in);
  if (parse.in.fail()) {
    delete home;
    stopAtDamage(parse, LoadOutcome::kPartlyWritten, recordLine(index),
                 "the file ends inside this record, home " + std::to_string(index + 1) + " of " +
                     std::to_string(numberOfHomes) + ", which was not loaded");
    return false;
  }
  parse.homes.push_back(home);
  if (rewrittenLines(parse.in) != rewrittenBefore) {
    // Only a record with such lines is written back, to tell which they are.
    std::ostringstream saved;
    home->save(saved);
    std::string_view read = parse.in.view().substr(
        static_cast<size_t>(start), static_cast<size_t>(positionIn(parse.in) - start));
    compareLines(parse, read, saved.view(), recordLine(index));
  }
  return true;
}

// Whether the file ends after the `loaded` homes, as it must to be whole.
bool endsAfterTheRecords(Parse& parse, int32_t loaded) {
  if (!refill(parse)) {
    return false;
  }
  std::string line;
  if (readSavedLine(parse.in, line)) {
    stopAtDamage(parse, LoadOutcome::kDamaged, recordLine(loaded),
                 "line 1 counts " + homesText(loaded) + "; the lines from here on were not loaded");
    return false;
  }
  return true;
}

}  // namespace

Habitat* newHomeOfKind(const std::string& tag) {
  if (tag == "KENNEL") return new Kennel();
  if (tag == "STABLE") return new Stable();
  if (tag == "ACQUARIUM") return new Acquarium();
  if (tag == "COOP") return new Coop();
  if (tag == "WEB") return new Web();
  return nullptr;
}

LoadOutcome parseSaveFile(const PieceSource& pieces, HomeList& homes) {
  Parse parse{pieces, homes};
  if (!refill(parse)) {
    return std::move(parse.outcome);
  }
  std::string countLine;
  bool hasCountLine = readSavedLine(parse.in, countLine);
  int32_t numberOfHomes = parseInt(countLine);
  for (int32_t index = 0; index < numberOfHomes; ++index) {
    if (!loadRecord(parse, index, numberOfHomes)) {
      return std::move(parse.outcome);
    }
  }
  int32_t loaded = std::max(numberOfHomes, 0);
  if (!endsAfterTheRecords(parse, loaded)) {
    return std::move(parse.outcome);
  }
  // The save writes the count of the homes loaded, known only now, so the
  // count line is compared last; being the file's first line, its rewrite
  // is the first to name.
  if (hasCountLine) {
    int64_t recordRewrites = std::exchange(parse.rewrittenLines, 0);
    LoadWarning firstRecordRewrite = parse.firstRewrite;
    compareLines(parse, countLine, std::to_string(loaded), 1);
    if (parse.rewrittenLines == 0) {
      parse.firstRewrite = firstRecordRewrite;
    }
    parse.rewrittenLines += recordRewrites;
  }
  warnOfRewrites(parse);
  return std::move(parse.outcome);
}

ContentSource saveFileOf(const HomeList& homes) {
  return [&homes, countWritten = false, next = homes.begin()](std::string& chunk) mutable {
    // Written into the empty chunk's own buffer, which the previous chunk grew.
    std::ostringstream outFile(std::move(chunk));
    if (!countWritten) {
      outFile << homes.size() << '\n';
      countWritten = true;
    }
    for (size_t written = 0; written < kHomesPerChunk && next != homes.end(); ++written, ++next) {
      (*next)->save(outFile);
    }
    chunk = std::move(outFile).str();
    return FileError();
  };
}
