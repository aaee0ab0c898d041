#include "storage/run/journal_records.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <optional>

#include "storage/formats/record_pieces.h"
#include "storage/formats/save_format.h"
#include "storage/formats/text_lines.h"

namespace {

const char kContentHeaderFormat[] = "extends %" SCNu64 " %16" SCNx64 "%n";
const char kContentSavedFormat[] = "saved %" SCNu64 " %16" SCNx64 "\n%n";
const char kContentWrittenFormat[] = "written %" SCNu64 " %16" SCNx64 "\n%n";

std::string contentLine(const char* what, const ContentId& content) {
  return formatted("%s %" PRIu64 " %016" PRIx64, what, content.size, content.hash);
}

// What save.dat is said to be: its content, or, in an older version's
// journal, its file.
struct Named {
  std::optional<ContentId> content;
  std::optional<SavedFile> file;
};

// A save's mark: what it names, and for a save in place the content that it
// was about to write.
struct Mark {
  Named saved;
  std::optional<std::string_view> inPlaceContent;
};

// The header of the current format or of the previous one.
std::optional<Named> parseHeaderLine(const std::string& line) {
  ContentId content;
  if (readsWhole(line, kContentHeaderFormat, 2, &content.size, &content.hash)) {
    return Named{content, std::nullopt};
  }
  if (std::optional<SavedFile> extended = parseOlderHeaderLine(line)) {
    return Named{std::nullopt, *extended};
  }
  return std::nullopt;
}

std::optional<Mark> parseContentMark(const std::string& record) {
  ContentId content;
  if (readsWhole(record, kContentSavedFormat, 2, &content.size, &content.hash)) {
    return Mark{{content, std::nullopt}, std::nullopt};
  }
  std::string_view rest = record;
  std::string_view line = cutLine(rest);
  if (readsWhole(joined({line, "\n"}), kContentWrittenFormat, 2, &content.size, &content.hash) &&
      rest.size() == content.size) {
    return Mark{{content, std::nullopt}, rest};
  }
  return std::nullopt;
}

// The save that `record` marks, if it is a mark.
std::optional<Mark> parseMark(const std::string& record) {
  if (!record.starts_with("saved ") && !record.starts_with("written ")) {
    return std::nullopt;
  }
  if (std::optional<Mark> mark = parseContentMark(record)) {
    return mark;
  }
  if (std::optional<SavedFile> older = parseOlderMark(record)) {
    return Mark{{std::nullopt, *older}, std::nullopt};
  }
  return std::nullopt;
}

bool namesSaveFile(const Named& named, const SaveFileNow& now) {
  if (named.content) {
    return *named.content == now.content;
  }
  return named.file && now.exists && isOlderSaveFile(*named.file, now.file, now.crc);
}

// Appends the home that `record` holds to `homes`; false when it holds no
// whole home.
bool appendHome(const std::string& record, HomeList& homes) {
  if (std::count(record.begin(), record.end(), '\n') != kLinesPerRecord ||
      !record.ends_with('\n')) {
    return false;
  }
  HomeList one;
  LoadOutcome loaded = parseSaveFile(recordPiecesOf("1\n" + record), one);
  if (one.size() != 1 || loaded.damage == LoadOutcome::kDamaged ||
      loaded.damage == LoadOutcome::kPartlyWritten) {
    releaseHomes(one);
    return false;
  }
  homes.splice(homes.end(), one);
  return true;
}

// Moves the homes of `homes` from the one at `first` on to `unsaved`, and
// releases those before it.
void keepFrom(HomeList& homes, size_t first, HomeList& unsaved) {
  auto from = std::next(homes.begin(), static_cast<std::ptrdiff_t>(first));
  unsaved.splice(unsaved.end(), homes, from, homes.end());
  releaseHomes(homes);
}

// What a journal's records tell, read in order against save.dat.
struct RecordWalk {
  HomeList homes;                           // every whole home, in order
  std::optional<size_t> afterMatchingMark;  // the count of homes before the last mark that matches
  size_t afterLastMark = 0;                 // the count of homes before the last mark
  std::optional<Mark> lastMark;
  std::vector<ContentId> named;  // by the header and every mark before the last
  size_t leftOut = 0;            // records that are neither a mark nor a home
};

// Reads `records`, of a journal whose header names `extended`, into `walk`,
// against save.dat as `saveFile` is now.
void walkRecords(const std::vector<std::string>& records, const Named& extended,
                 const SaveFileNow& saveFile, RecordWalk& walk) {
  for (const std::string& record : records) {
    if (std::optional<Mark> mark = parseMark(record)) {
      if (std::optional<ContentId> before =
              walk.lastMark ? walk.lastMark->saved.content : extended.content) {
        walk.named.push_back(*before);
      }
      walk.afterLastMark = walk.homes.size();
      if (namesSaveFile(mark->saved, saveFile)) {
        walk.afterMatchingMark = walk.homes.size();
      }
      walk.lastMark = mark;
    } else if (!appendHome(record, walk.homes)) {
      ++walk.leftOut;
    }
  }
}

}  // namespace

std::string journalHeaderLine(const ContentId& extended) {
  return contentLine("extends", extended);
}

std::string saveMark(const ContentId& saved) { return contentLine("saved", saved) + "\n"; }

std::string inPlaceMark(const ContentId& saved, std::string_view content) {
  return joined({contentLine("written", saved), "\n", content});
}

bool isContentMark(const std::string& record) { return parseContentMark(record).has_value(); }

JournalRecords readJournalRecords(const JournalText& text, const SaveFileNow& saveFile) {
  JournalRecords found;
  std::optional<Named> extended = text.known ? parseHeaderLine(text.header) : std::nullopt;
  if (!extended) {
    return found;
  }
  found.known = true;
  RecordWalk walk;
  walkRecords(text.records, *extended, saveFile, walk);
  found.leftOut = text.leftOut + walk.leftOut;
  size_t first = 0;
  if (walk.afterMatchingMark) {
    first = *walk.afterMatchingMark;
  } else if (!(extended->content ? *extended->content == saveFile.content
                                 : *extended->file == saveFile.file)) {
    if (walk.lastMark && walk.lastMark->inPlaceContent) {
      // A save in place cut short, most likely: the register is its
      // content, which holds every home before its mark.
      found.restore = std::string(*walk.lastMark->inPlaceContent);
      found.restoredOver = std::move(walk.named);
      first = walk.afterLastMark;
    } else {
      // Edited since: the last save may never have taken save.dat's name
      // (a kill between its mark and its rename), so every home is added,
      // and the message says that save.dat may hold some already.
      found.changed = true;
    }
  }
  keepFrom(walk.homes, first, found.unsaved);
  return found;
}

namespace {

// Whether every byte of `bytes` from `from` on is a zero.
bool zerosFrom(std::string_view bytes, size_t from) {
  return from >= bytes.size() || bytes.find_first_not_of('\0', from) == std::string_view::npos;
}

// isCutShortRewrite over a file of the content `old`, the write having
// reached `reached` bytes that `found` and `written` share.
bool isCutShortOver(std::string_view found, std::string_view written, const ContentId& old,
                    size_t reached) {
  auto oldSize = static_cast<size_t>(old.size);
  if (found.size() < oldSize || found.size() > std::max(oldSize, written.size())) {
    return false;
  }
  size_t firstLine = written.find('\n');
  bool pastItsFirstLine = firstLine != std::string_view::npos && reached > firstLine;
  if (pastItsFirstLine && zerosFrom(found, std::max(reached, oldSize))) {
    return true;
  }
  return zerosFrom(found, oldSize) && contentIdOf(found.substr(0, oldSize)) == old;
}

}  // namespace

bool isCutShortRewrite(std::string_view found, std::string_view written,
                       const std::vector<ContentId>& over) {
  size_t shared = std::min(found.size(), written.size());
  size_t reached = static_cast<size_t>(
      std::mismatch(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(shared),
                    written.begin())
          .first -
      found.begin());
  return std::any_of(over.begin(), over.end(), [&](const ContentId& old) {
    return isCutShortOver(found, written, old, reached);
  });
}
