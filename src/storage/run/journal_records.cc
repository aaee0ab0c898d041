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

const char kOlderSavedFormat[] =
    "saved %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "\n%n";
const char kOlderWrittenFormat[] = "written %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNx32 "\n%n";
const char kOlderHeaderFormat[] =
    "extends %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 ".%" SCNd64 "%n %" SCNu64 "%n";

std::string formatted(const char* format, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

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

// Whether the whole of `line` is read by `format` into `values`, of which
// there are `count`.
bool readsWhole(std::string_view line, const char* format, int count, auto*... values) {
  int consumed = 0;
  std::string text(line);
  return std::sscanf(text.c_str(), format, values..., &consumed) == count &&
         static_cast<size_t>(consumed) == text.size();
}

// The header with or without the count of homes that older runs wrote.
std::optional<Named> parseHeaderLine(const std::string& line) {
  ContentId content;
  if (readsWhole(line, kContentHeaderFormat, 2, &content.size, &content.hash)) {
    return Named{content, std::nullopt};
  }
  SavedFile extended;
  uint64_t homes = 0;
  int beforeHomes = 0;
  int consumed = 0;
  int fields = std::sscanf(line.c_str(), kOlderHeaderFormat, &extended.device, &extended.inode,
                           &extended.size, &extended.seconds, &extended.nanoseconds, &beforeHomes,
                           &homes, &consumed);
  if ((fields == 6 && static_cast<size_t>(consumed) == line.size()) ||
      (fields == 5 && static_cast<size_t>(beforeHomes) == line.size())) {
    return Named{std::nullopt, extended};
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

std::optional<Mark> parseOlderMark(const std::string& record) {
  SavedFile saved;
  if (record.starts_with("saved ") &&
      readsWhole(record, kOlderSavedFormat, 5, &saved.device, &saved.inode, &saved.size,
                 &saved.seconds, &saved.nanoseconds)) {
    return Mark{{std::nullopt, saved}, std::nullopt};
  }
  saved.inPlace = true;
  if (record.starts_with("written ") && readsWhole(record, kOlderWrittenFormat, 4, &saved.device,
                                                   &saved.inode, &saved.size, &saved.crc)) {
    return Mark{{std::nullopt, saved}, std::nullopt};
  }
  return std::nullopt;
}

// The save that `record` marks, if it is a mark.
std::optional<Mark> parseMark(const std::string& record) {
  if (!record.starts_with("saved ") && !record.starts_with("written ")) {
    return std::nullopt;
  }
  std::optional<Mark> mark = parseContentMark(record);
  return mark ? mark : parseOlderMark(record);
}

bool isOlderSaveFile(const SavedFile& mark, const SaveFileNow& now) {
  if (!now.exists || mark.device != now.file.device || mark.inode != now.file.inode ||
      mark.size != now.file.size) {
    return false;
  }
  if (mark.inPlace) {
    return now.crc == mark.crc;
  }
  return mark.seconds == now.file.seconds && mark.nanoseconds == now.file.nanoseconds;
}

bool namesSaveFile(const Named& named, const SaveFileNow& now) {
  if (named.content) {
    return *named.content == now.content;
  }
  return named.file && isOlderSaveFile(*named.file, now);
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

}  // namespace

std::string journalHeaderLine(const ContentId& extended) {
  return contentLine("extends", extended);
}

std::string saveMark(const ContentId& saved) { return contentLine("saved", saved) + "\n"; }

std::string inPlaceMark(const ContentId& saved, std::string_view content) {
  return joined({contentLine("written", saved), "\n", content});
}

std::string olderHeaderLine(const SavedFile& extended) {
  return formatted("extends %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64,
                   extended.device, extended.inode, extended.size, extended.seconds,
                   extended.nanoseconds);
}

std::string olderSaveMark(const SavedFile& saved) {
  if (saved.inPlace) {
    return formatted("written %" PRIu64 " %" PRIu64 " %" PRId64 " %08" PRIx32 "\n", saved.device,
                     saved.inode, saved.size, saved.crc);
  }
  return formatted("saved %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64 "\n",
                   saved.device, saved.inode, saved.size, saved.seconds, saved.nanoseconds);
}

bool needsSaveFileCrc(const JournalText& text, const SavedFile& current) {
  return std::any_of(
      text.records.begin(), text.records.end(), [&current](const std::string& record) {
        std::optional<Mark> mark = parseMark(record);
        const std::optional<SavedFile>& file = mark ? mark->saved.file : std::nullopt;
        return file && file->inPlace && file->device == current.device &&
               file->inode == current.inode && file->size == current.size;
      });
}

JournalRecords readJournalRecords(const JournalText& text, const SaveFileNow& saveFile) {
  JournalRecords found;
  std::optional<Named> extended = text.known ? parseHeaderLine(text.header) : std::nullopt;
  if (!extended) {
    return found;
  }
  found.known = true;
  found.leftOut = text.leftOut;
  HomeList homes;
  std::optional<size_t> afterMatchingMark;
  size_t afterLastMark = 0;
  std::optional<Mark> lastMark;
  std::vector<ContentId> named;  // by the header and every mark before the last
  for (const std::string& record : text.records) {
    if (std::optional<Mark> mark = parseMark(record)) {
      if (std::optional<ContentId> before =
              lastMark ? lastMark->saved.content : extended->content) {
        named.push_back(*before);
      }
      afterLastMark = homes.size();
      if (namesSaveFile(mark->saved, saveFile)) {
        afterMatchingMark = homes.size();
      }
      lastMark = mark;
    } else if (!appendHome(record, homes)) {
      ++found.leftOut;
    }
  }
  size_t first = 0;
  if (afterMatchingMark) {
    first = *afterMatchingMark;
  } else if (!(extended->content ? *extended->content == saveFile.content
                                 : *extended->file == saveFile.file)) {
    if (lastMark && lastMark->inPlaceContent) {
      // A save in place cut short, most likely: the register is its
      // content, which holds every home before its mark.
      found.restore = std::string(*lastMark->inPlaceContent);
      found.restoredOver = std::move(named);
      first = afterLastMark;
    } else {
      // Edited since: the last save may never have taken save.dat's name
      // (a kill between its mark and its rename), so every home is added,
      // and the message says that save.dat may hold some already.
      found.changed = true;
    }
  }
  keepFrom(homes, first, found.unsaved);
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
