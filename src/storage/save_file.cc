#include "storage/save_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/field_text.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"
#include "storage/file_replace.h"
#include "storage/system_file.h"

namespace {

const char kSaveFile[] = "save.dat";
const char kBackupFile[] = "save.dat.bak";
const int kLinesPerRecord = 6;
// A register of a million homes is some 80 MB: it is read 64 KiB at a time
// and written 256 records (some 20 KB) at a time, so that the buffers stay
// small beside the homes while the system calls stay few.
const size_t kReadSize = size_t{64} << 10;
const size_t kHomesPerWrite = 256;

// A new, empty home of the kind that `tag` names, or null for no kind.
Habitat* newHomeOfKind(const std::string& tag) {
  if (tag == "KENNEL") return new Kennel();
  if (tag == "STABLE") return new Stable();
  if (tag == "ACQUARIUM") return new Acquarium();
  if (tag == "COOP") return new Coop();
  if (tag == "WEB") return new Web();
  return nullptr;
}

void warn(int64_t lineNumber, const std::string& what) {
  std::cerr << "habitats: warning: " << kSaveFile << ':' << lineNumber << ": " << what
            << "; the file will be kept as " << kBackupFile << " when the register is saved"
            << std::endl;
}

void report(const FileError& failure) {
  std::cerr << "habitats: " << describe(failure) << std::endl;
}

std::string homesText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " home" : " homes");
}

// Line number of the tag line of the record at `index`, counted from 0.
int64_t recordLine(int32_t index) { return 2 + int64_t{index} * kLinesPerRecord; }

// The file is parsed one piece at a time, each piece ending where a record
// ends (the count line is a record of its own), so that a record is always
// read from the one in-memory stream that holds all of it.

// Moves out of `unread` its longest start that ends with a record's last
// line; `linesBefore`, the number of the file's lines before `unread`, moves
// on past them.
std::string takeWholeRecords(std::string& unread, int64_t& linesBefore) {
  int64_t lines = std::count(unread.begin(), unread.end(), '\n');
  if (linesBefore + lines == 0) {
    return "";
  }
  int64_t linesPast = (linesBefore + lines - 1) % kLinesPerRecord;
  if (linesPast == lines) {
    return "";
  }
  // The piece ends after the line end that has `linesPast` more after it.
  size_t lineEnd = unread.rfind('\n');
  for (int64_t skipped = 0; skipped < linesPast; ++skipped) {
    lineEnd = unread.rfind('\n', lineEnd - 1);
  }
  std::string rest = unread.substr(lineEnd + 1);
  unread.resize(lineEnd + 1);
  std::string piece = std::move(unread);
  unread = std::move(rest);
  linesBefore += lines - linesPast;
  return piece;
}

// The next piece of the file: whole records, or at the end of the file all
// that is left. Empty once the whole file has been handed out.
FileError readPiece(int fd, std::string& unread, int64_t& linesBefore, std::string& piece) {
  for (;;) {
    piece = takeWholeRecords(unread, linesBefore);
    if (!piece.empty()) {
      return {};
    }
    size_t held = unread.size();
    // Reading at least as much as is held keeps a very long record linear.
    FileError failure = readInto(fd, kSaveFile, unread, std::max(kReadSize, held));
    if (failure.failed()) {
      return failure;
    }
    if (unread.size() == held) {
      piece = std::move(unread);
      unread.clear();
      return {};
    }
  }
}

std::streamoff positionIn(std::istringstream& in) {
  return in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
}

// Cuts the first line off `text`, without its line end.
std::string_view nextLine(std::string_view& text) {
  size_t end = std::min(text.find('\n'), text.size());
  std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

std::string quoted(std::string_view text) {
  std::string result = "\"";
  return result.append(text).append("\"");
}

std::string rewriteText(int64_t lineNumber, std::string_view read, std::string_view saved) {
  return std::to_string(lineNumber) + ": " + quoted(read) + " will be saved as " + quoted(saved);
}

// Compares `read`, lines of the file from line `firstLine` on, with `saved`,
// the same lines as the save writes them, line ends aside. Each line that
// differs is counted in `rewritten`, and the first of all described in `first`.
void compareLines(std::string_view read, std::string_view saved, int64_t firstLine,
                  int64_t& rewritten, std::string& first) {
  if (read == saved) {
    return;
  }
  for (int64_t lineNumber = firstLine; !read.empty() || !saved.empty(); ++lineNumber) {
    std::string_view readLine = nextLine(read);
    if (!readLine.empty() && readLine.back() == '\r') {
      readLine.remove_suffix(1);
    }
    std::string_view savedLine = nextLine(saved);
    if (readLine != savedLine && rewritten++ == 0) {
      first = rewriteText(lineNumber, readLine, savedLine);
    }
  }
}

void warnRewrites(int64_t rewritten, const std::string& first) {
  if (rewritten == 0) {
    return;
  }
  std::string more;
  if (rewritten > 1) {
    more = ", and " + std::to_string(rewritten - 1) +
           (rewritten == 2 ? " more line" : " more lines") + " will be saved differently";
  }
  std::cerr << "habitats: warning: " << kSaveFile << ':' << first << more
            << "; the file will be kept as " << kBackupFile << " when the register is saved"
            << std::endl;
}

// Loads the records of the open save file `fd` into `homes`, warning about
// what they will not give back.
FileError loadRecords(int fd, HomeList& homes) {
  std::istringstream in;
  std::string unread;
  std::string piece;
  int64_t linesHandedOut = 0;
  // Gives `in` the file's next piece once it has used up the one it holds.
  auto refill = [&]() {
    if (in.rdbuf()->in_avail() > 0) {
      return FileError();
    }
    FileError failure = readPiece(fd, unread, linesHandedOut, piece);
    in.str(std::move(piece));
    in.clear();
    return failure;
  };
  int64_t rewritten = 0;
  std::string firstRewrite;
  // Warns of the damage at `lineNumber`, after the rewrites before it.
  auto damaged = [&](FileError::Kind kind, int64_t lineNumber, const std::string& what) {
    warnRewrites(rewritten, firstRewrite);
    warn(lineNumber, what);
    return FileError{kind, "load", kSaveFile, what};
  };

  auto unreadable = [](const FileError& failure) {
    report(failure);
    return failure;
  };

  FileError failure = refill();
  if (failure.failed()) {
    return unreadable(failure);
  }
  std::string countLine;
  bool hasCountLine = readSavedLine(in, countLine);
  int32_t numberOfHomes = parseInt(countLine);
  for (int32_t index = 0; index < numberOfHomes; ++index) {
    failure = refill();
    if (failure.failed()) {
      return unreadable(failure);
    }
    std::streamoff start = positionIn(in);
    std::string tag;
    if (!readSavedLine(in, tag)) {
      return damaged(FileError::kPartlyWritten, recordLine(index),
                     "the file ends after " + std::to_string(index) + " of the " +
                         homesText(numberOfHomes) + " it counts");
    }
    Habitat* home = newHomeOfKind(tag);
    if (home == nullptr) {
      return damaged(
          FileError::kDamaged, recordLine(index),
          "unknown kind of home \"" + tag + "\"; this record and all after it were not loaded");
    }
    long rewrittenBefore = rewrittenLines(in);
    home->load(in);
    if (in.fail()) {
      delete home;
      return damaged(FileError::kPartlyWritten, recordLine(index),
                     "the file ends inside this record, home " + std::to_string(index + 1) +
                         " of " + std::to_string(numberOfHomes) + ", which was not loaded");
    }
    homes.push_back(home);
    if (rewrittenLines(in) != rewrittenBefore) {
      // Only a record with such lines is written back, to tell which they are.
      std::ostringstream saved;
      home->save(saved);
      std::string_view read =
          in.view().substr(static_cast<size_t>(start), static_cast<size_t>(positionIn(in) - start));
      compareLines(read, saved.view(), recordLine(index), rewritten, firstRewrite);
    }
  }
  failure = refill();
  if (failure.failed()) {
    return unreadable(failure);
  }
  int32_t loaded = std::max(numberOfHomes, 0);
  std::string line;
  if (readSavedLine(in, line)) {
    return damaged(
        FileError::kDamaged, recordLine(loaded),
        "line 1 counts " + homesText(loaded) + "; the lines from here on were not loaded");
  }
  // The count line comes first in the file, so it comes first in the warning.
  std::string countRewrite;
  int64_t countRewritten = 0;
  if (hasCountLine) {
    compareLines(countLine, std::to_string(loaded), 1, countRewritten, countRewrite);
  }
  if (countRewritten > 0) {
    rewritten += countRewritten;
    firstRewrite = countRewrite;
  }
  warnRewrites(rewritten, firstRewrite);
  return rewritten > 0 ? FileError{FileError::kRewritten, "load", kSaveFile, firstRewrite}
                       : FileError();
}

// The content of the save file for `homes`, some thousands of records a chunk.
ContentSource recordsOf(const HomeList& homes) {
  bool countWritten = false;
  auto next = homes.begin();
  return [&homes, countWritten, next](std::string& chunk) mutable {
    // Written into the empty chunk's own buffer, which the previous chunk grew.
    std::ostringstream outFile(std::move(chunk));
    if (!countWritten) {
      outFile << homes.size() << '\n';
      countWritten = true;
    }
    for (size_t written = 0; written < kHomesPerWrite && next != homes.end(); ++written, ++next) {
      (*next)->save(outFile);
    }
    chunk = std::move(outFile).str();
    return FileError();
  };
}

std::string backupFailure(const std::string& reason) {
  return std::string("keeping its old content as ") + kBackupFile + " failed: " + reason;
}

}  // namespace

FileError lockSaveFile() {
  FileError locked = lockFolderOf(resolveLinks(kSaveFile));
  if (locked.kind == FileError::kInUse) {
    locked.file = kSaveFile;
    report(locked);
  }
  return locked;
}

FileError removeLeftoversOfKilledSaves() {
  FileError failure = removeLeftoverTemporaries(kSaveFile);
  return failure.failed() ? failure : removeLeftoverTemporaries(kBackupFile);
}

FileError loadHomes(HomeList& homes) {
  int fd = -1;
  FileError opened = openForReading(kSaveFile, fd);
  if (opened.kind == FileError::kMissing) {
    return opened;
  }
  if (opened.failed()) {
    opened.file = kSaveFile;
    report(opened);
    return opened;
  }
  FileError loaded = loadRecords(fd, homes);
  ::close(fd);
  return loaded;
}

bool mustKeepOldFile(const FileError& loaded) {
  return loaded.kind == FileError::kDamaged || loaded.kind == FileError::kPartlyWritten ||
         loaded.kind == FileError::kRewritten;
}

FileError checkSaveHomes(bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = checkReplaceable(kBackupFile);
    if (failure.failed()) {
      failure.reason = backupFailure(failure.reason);
    }
  }
  if (!failure.failed()) {
    failure = checkReplaceable(kSaveFile);
  }
  if (failure.failed()) {
    std::cerr << "habitats: warning: " << kSaveFile << " cannot be saved at exit ("
              << failure.reason << "); the homes added in this run will be lost" << std::endl;
  }
  return failure;
}

FileError saveHomes(HomeList homes, bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = copyFile(kSaveFile, kBackupFile);
    if (failure.failed()) {
      failure.reason = backupFailure(failure.reason);
    }
  }
  if (!failure.failed()) {
    failure = replaceFile(kSaveFile, recordsOf(homes));
  }
  if (failure.failed()) {
    failure.operation = "save";
    failure.file = kSaveFile;
    report(failure);
  }
  return failure;
}
