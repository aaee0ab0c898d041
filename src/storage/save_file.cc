#include "storage/save_file.h"

#include <iostream>
#include <string>

#include "storage/file_replace.h"
#include "storage/record_reader.h"
#include "storage/system_file.h"

namespace {

const char kBackupFile[] = "save.dat.bak";
const size_t kReadSize = size_t{64} << 10;

const std::string kBackupTail =
    std::string("; the file will be kept as ") + kBackupFile + " when the register is saved";

void warn(const LoadWarning& warning) {
  std::cerr << "habitats: warning: " << kSaveFileName << ':' << warning.line << ": " << warning.what
            << kBackupTail << std::endl;
}

void reportFailure(const char* operation, const FileError& failure) {
  std::cerr << "habitats: cannot " << operation << ' ' << kSaveFileName << ": " << failure.reason
            << std::endl;
}

void keptAsBackup(FileError& failure) {
  if (failure.failed()) {
    failure.reason =
        std::string("keeping its old content as ") + kBackupFile + " failed: " + failure.reason;
  }
}

}  // namespace

FileError lockSaveFile() {
  // Held for the life of the process: the lock lasts as long as the descriptor.
  static Descriptor lock;
  FileError locked = lockFolder(folderOf(resolveLinks(kSaveFileName)), lock);
  if (locked.kind == FileError::kInUse) {
    reportFailure("use", locked);
  }
  return locked;
}

FileError removeLeftoversOfKilledSaves() {
  FileError failure = removeLeftoverTemporaries(kSaveFileName);
  return failure.failed() ? failure : removeLeftoverTemporaries(kBackupFile);
}

LoadOutcome loadHomes(HomeList& homes) {
  Descriptor file;
  FileError opened = openForReading(kSaveFileName, file);
  LoadOutcome loaded;
  if (opened.failed()) {
    loaded.readFailure = opened;
  } else {
    auto readFile = [&file](std::string& bytes, size_t size) {
      return readInto(file, bytes, size);
    };
    loaded = parseSaveFile(recordPiecesOf(readFile, kReadSize), homes);
  }
  if (mustNotUse(loaded)) {
    reportFailure("read", loaded.readFailure);
    return loaded;
  }
  for (const LoadWarning& warning : loaded.warnings) {
    warn(warning);
  }
  return loaded;
}

bool mustNotUse(const LoadOutcome& loaded) {
  return loaded.readFailure.failed() && loaded.readFailure.kind != FileError::kMissing;
}

bool mustKeepOldFile(const LoadOutcome& loaded) { return loaded.damage != LoadOutcome::kNone; }

FileError checkSaveHomes(bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = checkReplaceable(kBackupFile);
    keptAsBackup(failure);
  }
  if (!failure.failed()) {
    failure = checkReplaceable(kSaveFileName);
  }
  if (failure.failed()) {
    std::cerr << "habitats: warning: " << kSaveFileName << " cannot be saved at exit ("
              << failure.reason << "); the homes added in this run will be lost" << std::endl;
  }
  return failure;
}

FileError saveHomes(HomeList homes, bool keepOldFile) {
  FileError failure;
  if (keepOldFile) {
    failure = copyFile(kSaveFileName, kBackupFile);
    keptAsBackup(failure);
  }
  if (!failure.failed()) {
    failure = replaceFile(kSaveFileName, saveFileOf(homes));
  }
  if (failure.failed()) {
    reportFailure("save", failure);
  }
  return failure;
}
