#include "storage/run/temporary_files.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "storage/run/file_names.h"
#include "storage/run/link_chain.h"

namespace fs = std::filesystem;

namespace {

// A random name that is taken already is a clash, or was planted there;
// past this many, the folder is taken to be full of them.
const int kTemporaryAttempts = 100;

// Removes from `folder` the temporaries of `targets`, which are in it. A
// name is examined only once it is a temporary's, so that a folder of many
// other files costs one listing.
FileError removeTemporariesIn(FileSystem& files, const fs::path& folder,
                              const std::vector<fs::path>& targets) {
  std::vector<std::string> names;
  FileError failure = files.namesIn(folder, names);
  for (const std::string& name : names) {
    if (std::none_of(targets.begin(), targets.end(), [&name](const fs::path& target) {
          return isTemporaryNameFor(name, target);
        })) {
      continue;
    }
    std::optional<FileStatus> status = files.linkStatusOf(folder / name);
    if (status && status->kind == FileKind::kRegular) {
      FileError removal = files.removeIfPresent(folder / name);
      failure = failure.failed() ? failure : removal;
    }
  }
  return failure;
}

}  // namespace

FileError createAtTemporaryName(FileSystem& files, const fs::path& target,
                                const std::function<FileError(const fs::path&)>& create,
                                fs::path& created) {
  FileError failure;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    fs::path candidate = temporaryNameFor(target, files.randomNumber());
    failure = create(candidate);
    if (!failure.failed()) {
      created = candidate;
    }
    if (failure.kind != FileError::kExists) {
      return failure;
    }
  }
  return failure;
}

FileError createTemporary(FileSystem& files, const fs::path& target, fs::path& created,
                          File& file) {
  return createAtTemporaryName(
      files, target,
      [&files, &file](const fs::path& name) {
        return during(files.createExclusively(name, file), FileError::kCreate, name);
      },
      created);
}

FileError makeAndRemoveFileBeside(FileSystem& files, const fs::path& path) {
  fs::path temporary;
  File file;
  FileError failure = createTemporary(files, path, temporary, file);
  if (!failure.failed()) {
    // A leftover is removed by the next run.
    static_cast<void>(files.removeIfPresent(temporary));
  }
  return failure;
}

FileError removeLeftoverTemporaries(FileSystem& files, const std::vector<fs::path>& paths) {
  std::map<fs::path, std::vector<fs::path>> targetsIn;
  for (const fs::path& path : paths) {
    fs::path target = resolveLinks(files, path);
    targetsIn[folderOf(target)].push_back(target);
  }
  FileError failure;
  for (const auto& [folder, targets] : targetsIn) {
    FileError removal = removeTemporariesIn(files, folder, targets);
    failure = failure.failed() ? failure : removal;
  }
  return failure;
}
