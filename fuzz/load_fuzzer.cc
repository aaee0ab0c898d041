// Arbitrary bytes as a save file: parsing must never crash or leak, what a
// save writes must parse whole, and parsing it gives back the same homes and
// saved text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/home_list.h"
#include "storage/formats/save_format.h"

namespace {

std::string listing(const HomeList& homes) {
  std::string text;
  for (const Habitat* home : homes) {
    text += home->toString() + "\n\n";
  }
  return text;
}

std::string saveFile(const HomeList& homes) {
  ContentSource next = saveFileOf(homes);
  std::string text;
  for (std::string chunk;; chunk.clear()) {
    if (next(chunk).failed()) {
      abort();
    }
    if (chunk.empty()) {
      return text;
    }
    text += chunk;
  }
}

// The bytes of `text` a few at a time, so that records straddle the reads.
PieceSource inSmallReads(std::string text) {
  ByteSource source = [text = std::move(text), given = size_t{0}](std::string& bytes,
                                                                  size_t size) mutable {
    std::string next = text.substr(given, std::min<size_t>(size, 7));
    given += next.size();
    bytes += next;
    return FileError();
  };
  return recordPiecesOf(source, 7);
}

// Parses `input`, then saves what it loaded; returns the listing.
std::string loadAndSave(const PieceSource& input, LoadOutcome& loaded, std::string& saved) {
  HomeList homes;
  loaded = parseSaveFile(input, homes);
  std::string text = listing(homes);
  saved = saveFile(homes);
  releaseHomes(homes);
  return text;
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  LoadOutcome fromInput;
  std::string firstSave;
  std::string loaded = loadAndSave(recordPiecesOf(input), fromInput, firstSave);

  LoadOutcome fromFirstSave;
  std::string secondSave;
  std::string reloaded = loadAndSave(inSmallReads(firstSave), fromFirstSave, secondSave);

  // What the program wrote loads whole, and would be written back the same.
  if (fromFirstSave.damage != LoadOutcome::kNone || !fromFirstSave.warnings.empty()) {
    abort();
  }
  // A carriage return that ends a text field cannot survive a save, whose
  // reader takes it for part of a CR LF line end; apart from that, nothing
  // may change.
  if (withoutCarriageReturns(loaded) != withoutCarriageReturns(reloaded) ||
      withoutCarriageReturns(firstSave) != withoutCarriageReturns(secondSave)) {
    abort();
  }
  bool anyCarriageReturn = input.find('\r') != std::string::npos;
  if (!anyCarriageReturn && (loaded != reloaded || firstSave != secondSave)) {
    abort();
  }
  return 0;
}
