#include "storage/run/journal_file.h"

#include <utility>

#include "storage/formats/record_stream.h"
#include "storage/run/file_names.h"
#include "storage/run/journal_records.h"

namespace fs = std::filesystem;

namespace {

// Room for a save's mark, kept free from the journal's start on, so that a
// disk that fills up cannot keep a save from marking itself. It is reserved
// this much further each time, so that a home rarely costs a call for it.
const uint64_t kMarkBytes = 128;
const uint64_t kReservedAhead = 16 << 10;

}  // namespace

FileError JournalFile::make(FileSystem& files, const fs::path& path, const ContentId& extended) {
  FileError failure = files.createForAppending(path, file);
  if (failure.failed()) {
    return failure;
  }
  nonce = newNonce();
  std::string start = journalStart(nonce, journalHeaderLine(extended));
  headerSize = start.size();
  failure = reserveFor(start.size());
  if (!failure.failed()) {
    failure = write(start);
  }
  if (!failure.failed()) {
    failure = sync();
  }
  if (!failure.failed()) {
    // Where the folder cannot be read, it cannot be synced: the start said so.
    FileError synced = files.syncFolder(folderOf(path));
    failure = synced.kind == FileError::kUnreadable ? FileError() : synced;
  }
  if (failure.failed()) {
    // Its header alone, or a part of it: the next run would remove it too.
    static_cast<void>(files.removeFile(path));
    close();
  }
  return failure;
}

FileError JournalFile::reopen(FileSystem& files, const fs::path& path, const FileStatus& read,
                              const JournalText& content) {
  File opened;
  FileError failure = files.openForAppending(path, opened);
  std::optional<FileStatus> status = failure.failed() ? std::nullopt : opened->status();
  if (!failure.failed() && !(status && status->identity == read.identity)) {
    failure = changedWhileRead();
  }
  if (failure.failed()) {
    return failure;
  }
  file = std::move(opened);
  nonce = content.nonce;
  headerSize = content.headerSize;
  size = static_cast<uint64_t>(status->size);
  // A disk too full for the mark fails the recovery's save, which says so.
  static_cast<void>(reserveFor(0));
  return {};
}

FileError JournalFile::appendHome(const Habitat& home) {
  RecordSummary summary = summaryOf(home);
  std::string frame = frameLine(nonce, summary.length, summary.crc);
  FileError failure = reserveFor(frame.size() + summary.length);
  if (failure.failed()) {
    return failure;
  }
  return writeRecord(home, frame, [this](std::string_view bytes) { return write(bytes); });
}

FileError JournalFile::append(std::string_view record) {
  return write(framedRecord(nonce, record));
}

FileError JournalFile::sync() { return file->syncData(); }

FileError JournalFile::cutToHeader() {
  FileError failure = file->truncate(headerSize);
  if (!failure.failed()) {
    size = headerSize;
  }
  return failure;
}

std::optional<bool> JournalFile::isAt(FileSystem& files, const fs::path& path) const {
  std::optional<FileStatus> named = files.linkStatusOf(path);
  std::optional<FileStatus> held = file ? file->status() : std::nullopt;
  if (!held || !named) {
    return std::nullopt;
  }
  return named->identity == held->identity;
}

void JournalFile::close() {
  file.reset();
  headerSize = 0;
  size = 0;
  reserved = 0;
}

// Makes sure that `bytes` more, and a mark after them, fit in the file.
FileError JournalFile::reserveFor(size_t bytes) {
  uint64_t needed = size + bytes + kMarkBytes;
  if (needed <= reserved) {
    return {};
  }
  for (uint64_t reserving : {needed + kReservedAhead, needed}) {
    FileError failure = file->reserveSpace(reserving);
    if (!failure.failed() || reserving == needed) {
      reserved = failure.failed() ? reserved : reserving;
      return failure;
    }
  }
  return {};
}

FileError JournalFile::write(std::string_view bytes) {
  FileError failure = file->write(bytes);
  if (!failure.failed()) {
    size += bytes.size();
  }
  return failure;
}
