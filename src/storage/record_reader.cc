#include "storage/record_reader.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

const int64_t kLinesPerRecord = 6;

// What a reader holds between two pieces.
struct ReaderState {
  ByteSource source;
  size_t readSize;
  std::string unread{};    // read, but not yet given in a piece
  int64_t linesGiven = 0;  // the input's lines given in pieces so far
};

// Moves out of `state.unread` its longest start that ends with a record's
// last line.
std::string takeWholeRecords(ReaderState& state) {
  std::string& unread = state.unread;
  int64_t lines = std::count(unread.begin(), unread.end(), '\n');
  if (state.linesGiven + lines == 0) {
    return "";
  }
  int64_t linesPast = (state.linesGiven + lines - 1) % kLinesPerRecord;
  if (linesPast == lines) {
    return "";
  }
  // The piece ends after the line end that has `linesPast` more after it.
  size_t lineEnd = unread.rfind('\n');
  for (int64_t skipped = 0; skipped < linesPast; ++skipped) {
    lineEnd = unread.rfind('\n', lineEnd - 1);
  }
  std::string rest = unread.substr(lineEnd + 1);
  unread.resize(lineEnd + 1);
  std::string piece = std::move(unread);
  unread = std::move(rest);
  state.linesGiven += lines - linesPast;
  return piece;
}

FileError nextPiece(ReaderState& state, std::string& piece) {
  for (;;) {
    piece = takeWholeRecords(state);
    if (!piece.empty()) {
      return {};
    }
    size_t held = state.unread.size();
    // Reading at least as much as is held keeps a very long record linear.
    FileError failure = state.source(state.unread, std::max(state.readSize, held));
    if (failure.failed()) {
      return failure;
    }
    if (state.unread.size() == held) {
      piece = std::exchange(state.unread, std::string());
      return {};
    }
  }
}

}  // namespace

PieceSource recordPiecesOf(ByteSource source, size_t readSize) {
  return [state = ReaderState{std::move(source), readSize}](std::string& piece) mutable {
    return nextPiece(state, piece);
  };
}

PieceSource recordPiecesOf(std::string text) {
  return [text = std::move(text), given = false](std::string& piece) mutable {
    piece = given ? std::string() : std::move(text);
    given = true;
    return FileError();
  };
}
