#include "storage/save_file.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/field_text.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"
#include "storage/file_replace.h"

namespace {

const char kSaveFile[] = "save.dat";
const char kBackupFile[] = "save.dat.bak";
const int kLinesPerRecord = 6;
// A register of a million homes is some 80 MB; large reads keep the system
// calls few.
const size_t kFileBufferSize = size_t{1} << 20;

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

std::string homesText(int32_t count) {
  return std::to_string(count) + (count == 1 ? " home" : " homes");
}

// Line number of the tag line of the record at `index`, counted from 0.
int64_t recordLine(int32_t index) { return 2 + int64_t{index} * kLinesPerRecord; }

}  // namespace

bool loadHomes(HomeList& homes) {
  std::vector<char> buffer(kFileBufferSize);
  std::ifstream inFile;
  inFile.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  inFile.open(kSaveFile);
  if (!inFile.is_open()) {
    return true;
  }
  std::string line;
  readSavedLine(inFile, line);
  int32_t numberOfHomes = parseInt(line);
  for (int32_t index = 0; index < numberOfHomes; ++index) {
    std::string tag;
    if (!readSavedLine(inFile, tag)) {
      warn(recordLine(index), "the file ends after " + std::to_string(index) + " of the " +
                                  homesText(numberOfHomes) + " it counts");
      return false;
    }
    Habitat* home = newHomeOfKind(tag);
    if (home == nullptr) {
      warn(recordLine(index),
           "unknown kind of home \"" + tag + "\"; this record and all after it were not loaded");
      return false;
    }
    home->load(inFile);
    if (inFile.fail()) {
      delete home;
      warn(recordLine(index), "the file ends inside this record, home " +
                                  std::to_string(index + 1) + " of " +
                                  std::to_string(numberOfHomes) + ", which was not loaded");
      return false;
    }
    homes.push_back(home);
  }
  if (readSavedLine(inFile, line)) {
    int32_t loaded = numberOfHomes > 0 ? numberOfHomes : 0;
    warn(recordLine(loaded),
         "line 1 counts " + homesText(loaded) + "; the lines from here on were not loaded");
    return false;
  }
  return true;
}

bool saveHomes(HomeList homes, bool keepOldFile) {
  std::string failure;
  if (keepOldFile) {
    failure = copyFile(kSaveFile, kBackupFile);
    if (!failure.empty()) {
      failure = "keeping its old content as " + std::string(kBackupFile) + " failed: " + failure;
    }
  }
  if (failure.empty()) {
    failure = replaceFile(kSaveFile, [&homes](std::ostream& outFile) {
      outFile << homes.size() << '\n';
      for (const Habitat* home : homes) {
        home->save(outFile);
      }
    });
  }
  if (!failure.empty()) {
    std::cerr << "habitats: cannot save " << kSaveFile << ": " << failure << std::endl;
    return false;
  }
  return true;
}
