#include "storage/run/link_chain.h"

#include <functional>
#include <optional>

#include "storage/run/access_policy.h"

namespace fs = std::filesystem;

namespace {

// Past this many links, a chain is taken for a loop, as the kernel does.
const int kMostLinks = 40;

// Calls `visit` with each name of the chain that starts at `path` and its
// status, link after link, until `visit` returns false or a name is no
// link; returns the last name reached, which may not exist.
fs::path walkLinks(FileSystem& files, const fs::path& path,
                   const std::function<bool(const fs::path&, const FileStatus&)>& visit) {
  fs::path hop = path;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    std::optional<FileStatus> link = files.linkStatusOf(hop);
    if (!link || !visit(hop, *link) || link->kind != FileKind::kLink) {
      break;
    }
    std::optional<fs::path> next = files.linkTarget(hop);
    if (!next) {
      break;
    }
    hop = next->is_absolute() ? *next : hop.parent_path() / *next;
  }
  return hop;
}

}  // namespace

FileError followLinks(FileSystem& files, const fs::path& path, fs::path& target) {
  FileError refused;
  target = walkLinks(files, path, [&files, &refused](const fs::path& hop, const FileStatus& link) {
    if (link.kind == FileKind::kLink &&
        !mayFollowLink(link, files.statusOf(folderOf(hop)), files.thisUser())) {
      refused = foundThat(FileError::kUnreadable, FileError::kOthersLinkInShared);
    }
    return !refused.failed();
  });
  return refused;
}

fs::path resolveLinks(FileSystem& files, const fs::path& path) {
  fs::path target;
  static_cast<void>(followLinks(files, path, target));  // stops at the link not to follow
  return target;
}

bool linkChainReaches(FileSystem& files, const fs::path& path, const FileIdentity& name) {
  bool reached = false;
  walkLinks(files, path, [&reached, &name](const fs::path&, const FileStatus& link) {
    reached = link.identity == name;
    return !reached;
  });
  return reached;
}
