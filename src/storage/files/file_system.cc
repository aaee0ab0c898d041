#include "storage/files/file_system.h"

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Past this many links, a chain is taken for a loop, as the kernel does.
const int kMostLinks = 40;

}  // namespace

fs::path FileSystem::walkLinks(
    const fs::path& path, const std::function<bool(const fs::path&, const FileStatus&)>& visit) {
  fs::path hop = path;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    std::optional<FileStatus> link = linkStatusOf(hop);
    if (!link || !visit(hop, *link) || link->kind != FileKind::kLink) {
      break;
    }
    std::optional<fs::path> next = linkTarget(hop);
    if (!next) {
      break;
    }
    hop = next->is_absolute() ? *next : hop.parent_path() / *next;
  }
  return hop;
}

FileError FileSystem::followLinks(const fs::path& path, fs::path& target) {
  FileError refused;
  target = walkLinks(path, [this, &refused](const fs::path& hop, const FileStatus& link) {
    if (link.kind == FileKind::kLink && !mayFollowLink(hop, link)) {
      refused = {FileError::kUnreadable,
                 "a link of another user's in a folder that all may write is not followed"};
    }
    return !refused.failed();
  });
  return refused;
}

fs::path FileSystem::resolveLinks(const fs::path& path) {
  fs::path target;
  static_cast<void>(followLinks(path, target));  // stops at the link not to follow
  return target;
}

bool FileSystem::linkChainReaches(const fs::path& path, const FileIdentity& name) {
  bool reached = false;
  walkLinks(path, [&reached, &name](const fs::path&, const FileStatus& link) {
    reached = link.identity == name;
    return !reached;
  });
  return reached;
}

LockHolder FileSystem::lockHolder(const FileIdentity& locked) {
  static_cast<void>(locked);
  LockHolder holder;
  holder.unknownBecause = "this system does not say who holds a lock";
  return holder;
}

FileError FileSystem::removeIfPresent(const fs::path& path) {
  FileError failure = removeFile(path);
  return failure.kind == FileError::kMissing ? FileError() : failure;
}

fs::path folderOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

FileError syncAndClose(File file) {
  FileError failure = file->sync();
  return failure.failed() ? failure : file->close();
}

FileError readChunks(OpenFile& file, size_t limit,
                     const std::function<void(std::string_view)>& consume) {
  std::string chunk;
  for (size_t read = 0; read < limit; read += chunk.size()) {
    chunk.clear();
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
