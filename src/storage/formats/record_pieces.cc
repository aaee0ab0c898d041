#include "storage/formats/record_pieces.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace {

// What a reader holds between two pieces.
struct ReaderState {
  ByteSource source;
  size_t readSize;
  std::string unread{};     // read, but not yet given in a piece
  int64_t unreadLines = 0;  // the line feeds in `unread`
  int64_t linesGiven = 0;   // the input's lines given in pieces so far
};

// The line feeds in `text`. Every byte read goes through here, so it is
// counted in blocks short enough for a count of one byte, which the compiler
// keeps for many bytes an instruction.
int64_t lineFeedsIn(std::string_view text) {
  int64_t count = 0;
  while (!text.empty()) {
    std::string_view block = text.substr(0, std::numeric_limits<uint8_t>::max());
    uint8_t inBlock = 0;
    for (char c : block) {
      if (c == '\n') {
        ++inBlock;
      }
    }
    count += inBlock;
    text.remove_prefix(block.size());
  }
  return count;
}

// `piece` with the carriage return of each CR LF line end removed. At the
// input's end, a last line that ends in a carriage return alone ends as if
// in a line feed, for it is read as a line all the same.
std::string withLineFeeds(std::string piece, bool last) {
  if (piece.find('\r') == std::string::npos) {
    return piece;
  }
  size_t kept = 0;
  for (size_t at = 0; at + 1 < piece.size(); ++at) {
    if (piece[at] != '\r' || piece[at + 1] != '\n') {
      piece[kept++] = piece[at];
    }
  }
  piece[kept++] = last && piece.back() == '\r' ? '\n' : piece.back();
  piece.resize(kept);
  return piece;
}

// Moves out of `state.unread` its longest start that ends with a record's
// last line.
std::string takeWholeRecords(ReaderState& state) {
  std::string& unread = state.unread;
  int64_t lines = state.unreadLines;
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
  state.unreadLines = linesPast;
  return piece;
}

FileError nextPiece(ReaderState& state, std::string& piece) {
  for (;;) {
    piece = withLineFeeds(takeWholeRecords(state), false);
    if (!piece.empty()) {
      return {};
    }
    size_t held = state.unread.size();
    // Reading at least as much as is held keeps a very long record linear.
    FileError failure = state.source(state.unread, std::max(state.readSize, held));
    if (failure.failed()) {
      return failure;
    }
    state.unreadLines += lineFeedsIn(std::string_view(state.unread).substr(held));
    if (state.unread.size() == held) {
      piece = withLineFeeds(std::exchange(state.unread, std::string()), true);
      state.unreadLines = 0;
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
    piece = given ? std::string() : withLineFeeds(std::move(text), true);
    given = true;
    return FileError();
  };
}
