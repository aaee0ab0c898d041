#include "storage/journal.h"

#include <limits>
#include <utility>

#include "storage/file_replace.h"

namespace fs = std::filesystem;

namespace {

// Records wait in memory until the program is about to wait for input, or
// until this many bytes have gathered.
const size_t kBufferedBytes = size_t{64} << 10;

}  // namespace

FileError createJournal(JournalFile& journal, const fs::path& path, const std::string& header,
                        const std::optional<struct stat>& like) {
  std::string content = header;
  auto source = [&content](std::string& chunk) {
    chunk = std::exchange(content, std::string());
    return FileError();
  };
  FileError failure = writeNewFile(path, source, like);
  if (!failure.failed()) {
    failure = openForAppending(path, journal.file);
  }
  if (!failure.failed()) {
    journal.state = JournalFile::kOpen;
  }
  return failure;
}

void appendToJournal(JournalFile& journal, std::string_view record) {
  journal.unwritten += record;
  journal.unsynced = true;
}

bool journalBufferIsFull(const JournalFile& journal) {
  return journal.unwritten.size() >= kBufferedBytes;
}

FileError writeJournal(JournalFile& journal) {
  FileError failure = writeAll(journal.file, journal.unwritten);
  if (!failure.failed()) {
    journal.unwritten.clear();
    journal.written = true;
  }
  return failure;
}

FileError syncJournal(JournalFile& journal) {
  FileError failure = syncData(journal.file);
  if (!failure.failed()) {
    journal.unsynced = false;
  }
  return failure;
}

void closeJournal(JournalFile& journal, JournalFile::State state) {
  journal = JournalFile();
  journal.state = state;
}

FileError readJournal(const fs::path& path, std::string& text) {
  Descriptor file;
  FileError failure = openForReading(path, file);
  return failure.failed() ? failure : readToEnd(file, text, std::numeric_limits<size_t>::max());
}
