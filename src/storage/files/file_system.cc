/*
 * Builds steps that storage shares out of the virtual calls of FileSystem and OpenFile alone, so
 * they work over whichever implementation stands behind those.
 */
#include "storage/files/file_system.h"

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

FileError FileSystem::removeIfPresent(const fs::path& path) {
  FileError failure = removeFile(path);
  return failure.kind == FileError::kMissing ? FileError() : failure;
}

fs::path folderOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

FileError syncAndClose(File file) {
  FileError failure = file->sync();
  // After a failed sync, `file` is closed by its destructor, so the sync's error is the one
  // returned.
  return failure.failed() ? failure : file->close();
}

FileError readChunks(OpenFile& file, size_t limit,
                     const std::function<void(std::string_view)>& consume) {
  std::string chunk;
  for (size_t read = 0; read < limit; read += chunk.size()) {
    chunk.clear();
    // A limit of 100000 asks for 65536 bytes, then, if they all came, for 34464; an empty chunk
    // means the end.
    FileError failure = file.read(chunk, std::min(kReadSize, limit - read));
    if (failure.failed() || chunk.empty()) {
      return failure;
    }
    consume(chunk);
  }
  return {};
}

FileError readToEnd(OpenFile& file, std::string& bytes, size_t limit) {
  return readChunks(file, limit, [&bytes](std::string_view chunk) { bytes.append(chunk); });
}

bool holdSameBytes(OpenFile& a, OpenFile& b) {
  if (a.rewind().failed() || b.rewind().failed()) {
    return false;
  }
  std::string bytesA;
  std::string bytesB;
  // Two equal, empty chunks mean that both files ended together.
  do {
    bytesA.clear();
    bytesB.clear();
    if (a.read(bytesA, kReadSize).failed() || b.read(bytesB, kReadSize).failed() ||
        bytesA != bytesB) {
      return false;
    }
  } while (!bytesA.empty());
  return true;
}
