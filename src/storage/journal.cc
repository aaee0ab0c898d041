#include "storage/journal.h"

#include <limits>
#include <utility>

#include "storage/file_replace.h"
#include "storage/journal_format.h"

namespace fs = std::filesystem;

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
    journal.headerSize = header.size();
  }
  return failure;
}

FileError reopenJournal(JournalFile& journal, const fs::path& path, const struct stat& read,
                        uint64_t headerSize) {
  Descriptor file;
  FileError failure = openForAppending(path, file);
  std::optional<struct stat> opened = failure.failed() ? std::nullopt : statusOfOpen(file);
  if (!failure.failed() && !(opened && isSameFile(*opened, read))) {
    failure = {FileError::kFailed, "it changed while it was read"};
  }
  if (!failure.failed()) {
    journal.file = std::move(file);
    journal.state = JournalFile::kOpen;
    journal.headerSize = headerSize;
  }
  return failure;
}

FileError writeToJournal(JournalFile& journal, std::string_view bytes) {
  journal.unsynced = true;
  return writeAll(journal.file, bytes);
}

FileError syncJournal(JournalFile& journal) {
  FileError failure = syncData(journal.file);
  if (!failure.failed()) {
    journal.unsynced = false;
  }
  return failure;
}

FileError resetJournal(JournalFile& journal) {
  FileError failure = truncateTo(journal.file, journal.headerSize);
  return failure.failed() ? failure : syncData(journal.file);
}

bool journalIsAt(const JournalFile& journal, const fs::path& path) {
  std::optional<struct stat> named = linkStatusOf(path);
  std::optional<struct stat> held =
      journal.file.isOpen() ? statusOfOpen(journal.file) : std::nullopt;
  return named && held && isSameFile(*named, *held);
}

void closeJournal(JournalFile& journal, JournalFile::State state) {
  journal = JournalFile();
  journal.state = state;
}

FileError readJournal(const Descriptor& file, std::string& text) {
  FileError failure = readToEnd(file, text, kJournalStartBytes);
  if (failure.failed() || !mayBeAJournal(text)) {
    return failure;
  }
  return readToEnd(file, text, std::numeric_limits<size_t>::max() - text.size());
}
