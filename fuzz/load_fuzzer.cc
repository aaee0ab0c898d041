// Arbitrary bytes as save.dat: loading must never crash or leak, a saved file
// must load whole, and loading it gives back the same homes and saved text.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/listing.h"
#include "storage/save_file.h"

namespace {

std::string readSaveFile() {
  std::ifstream in("save.dat", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeSaveFile(const uint8_t* data, size_t size) {
  std::ofstream("save.dat", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string listing(const HomeList& homes) {
  std::string text;
  for (const Habitat* home : homes) {
    text += home->toString() + "\n\n";
  }
  return text;
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Loads save.dat into a new list, then saves that list; returns its listing.
std::string loadAndSave(FileError::Kind& loaded) {
  HomeList homes;
  loaded = loadHomes(homes).kind;
  std::string text = listing(homes);
  if (saveHomes(homes, false).failed()) {
    abort();
  }
  releaseHomes(homes);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every run saves twice; in memory the syncs of a save cost nothing.
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                   ? "/dev/shm"
                                   : std::filesystem::temp_directory_path();
  static std::string folder = (base / "load-fuzz-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) {
    abort();
  }
  // The load's warnings are expected here; keep the fuzzer's output readable.
  static std::ostringstream warnings;
  std::cerr.rdbuf(warnings.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeSaveFile(data, size);
  FileError::Kind fromInput = FileError::kNone;
  std::string loaded = loadAndSave(fromInput);
  std::string firstSave = readSaveFile();

  FileError::Kind fromFirstSave = FileError::kNone;
  std::string reloaded = loadAndSave(fromFirstSave);
  std::string secondSave = readSaveFile();

  // What the program wrote loads whole, and would be written back the same.
  if (fromFirstSave != FileError::kNone) {
    abort();
  }
  // A carriage return that ends a text field cannot survive a save, whose
  // reader takes it for part of a CR LF line end; apart from that, nothing
  // may change.
  if (withoutCarriageReturns(loaded) != withoutCarriageReturns(reloaded) ||
      withoutCarriageReturns(firstSave) != withoutCarriageReturns(secondSave)) {
    abort();
  }
  bool anyCarriageReturn = std::find(data, data + size, '\r') != data + size;
  if (!anyCarriageReturn && (loaded != reloaded || firstSave != secondSave)) {
    abort();
  }
  // Overwrite the warnings of this run with the next run's rather than keep them all.
  std::cerr.rdbuf()->pubseekpos(0);
  return 0;
}
