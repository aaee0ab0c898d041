#include "console/key_sequences.h"

#include <algorithm>

namespace {

constexpr char32_t kCtrlH = 0x08;
constexpr char32_t kLineFeed = 0x0a;
constexpr char32_t kCarriageReturn = 0x0d;
constexpr char32_t kCtrlR = 0x12;
constexpr char32_t kCtrlS = 0x13;
constexpr char32_t kCtrlV = 0x16;
constexpr char32_t kCtrlX = 0x18;
constexpr char32_t kEscape = 0x1b;
constexpr char32_t kDelete = 0x7f;

// Longer than any key's sequence; what grows past it is dropped.
constexpr size_t kLongestSequence = 32;

// The bytes of a mouse report after its CSI M, which carry no final byte.
constexpr int kMouseReportBytes = 3;

std::u32string control(char letter) { return {static_cast<char32_t>(letter & 0x1f)}; }

// The key number and the modifiers of a sequence such as ESC [ 3 ; 5 ~:
// xterm's modifier value less 1, whose bits are Shift, Alt, Ctrl and Meta.
struct Parameters {
  int key = 1;
  int modifiers = 0;
};

Parameters parametersOf(std::u32string_view text) {
  Parameters result;
  int index = 0;
  int value = -1;
  auto store = [&result, &index, &value] {
    if (value >= 0 && index == 0) {
      result.key = value;
    } else if (value > 0 && index == 1) {
      result.modifiers = value - 1;
    }
  };
  for (char32_t c : text) {
    if (c >= '0' && c <= '9') {
      value = std::min(std::max(value, 0) * 10 + static_cast<int>(c - '0'), 9999);
    } else if (c == ';') {
      store();
      ++index;
      value = -1;
    }
  }
  store();
  return result;
}

// The keys sent as ESC [ number ~, and rxvt's forms that end in ^ (Ctrl),
// $ (Shift) or @ (Ctrl and Shift): Home, End and Delete edit; Insert, Page
// Up and Down, the function keys and the paste markers do nothing.
std::u32string numberedKey(int key, bool byWord) {
  switch (key) {
    case 1:
    case 7:
      return control('A');
    case 4:
    case 8:
      return control('E');
    case 3:
      return keysOf(byWord ? EditAction::kDeleteNextWord : EditAction::kDeleteNext);
    default:
      return {};
  }
}

// What a whole CSI or SS3 sequence gives the editor; `alt` where ESC came
// before it. rxvt sends Ctrl with an arrow as SS3 and a small letter.
std::u32string translated(bool ss3, std::u32string_view parameters, char32_t final, bool alt) {
  // The keypad in application mode, as another program may leave it: its
  // digits and signs are SS3 and j to y, from * to 9.
  if (ss3 && final >= 'j' && final <= 'y') {
    return {final - 0x40};
  }
  if (ss3 && final == 'M') {
    return {U'\r'};
  }
  Parameters p = parametersOf(parameters);
  const int kAltCtrlOrMeta = 0b1110;
  bool byWord = alt || (p.modifiers & kAltCtrlOrMeta) != 0;
  switch (final) {
    case 'A':
    case 'a':
      return control('P');
    case 'B':
    case 'b':
      return control('N');
    case 'C':
    case 'c':
      return byWord || (ss3 && final == 'c') ? keysOf(EditAction::kNextWord) : control('F');
    case 'D':
    case 'd':
      return byWord || (ss3 && final == 'd') ? keysOf(EditAction::kPreviousWord) : control('B');
    case 'H':
      return control('A');
    case 'F':
      return control('E');
    case '~':
    case '$':
      return ss3 ? std::u32string() : numberedKey(p.key, byWord);
    case '^':
    case '@':
      return ss3 ? std::u32string() : numberedKey(p.key, true);
    default:
      return {};
  }
}

}  // namespace

std::u32string keysOf(EditAction action) { return {kCtrlX, static_cast<char32_t>(action)}; }

KeyTranslator::KeyTranslator(char32_t erase) : erase(erase) {}

std::u32string KeyTranslator::take(char32_t c) {
  if (skipping > 0) {
    --skipping;
    return {};
  }
  if (quoting) {
    quoting = false;
    // A line feed ends the line, as it does through a pipe, where Ctrl-V
    // would put it inside the answer and so inside a record of save.dat.
    // libedit's settings swap the two, so Ctrl-J comes as a carriage return.
    bool lineEnd = c == kLineFeed || c == kCarriageReturn;
    return delivered(lineEnd ? std::u32string{kLineFeed} : std::u32string{kCtrlV, c});
  }
  if (held.empty()) {
    return takeAlone(c);
  }
  return held.size() == 1 ? takeAfterEscape(c) : takeInSequence(c);
}

void KeyTranslator::reset() {
  held.clear();
  alt = false;
  quoting = false;
  searching = false;
  skipping = 0;
}

std::u32string KeyTranslator::takeAlone(char32_t c) {
  if (c == kEscape) {
    held = c;
    alt = false;
    return {};
  }
  if (c == kCtrlV) {
    quoting = true;
    return {};
  }
  bool erases = c == erase || c == kDelete || c == kCtrlH;
  // The search's own keys: a character of its text, Backspace, Ctrl-R and
  // Ctrl-S.
  if (searching && (c >= 0x20 || erases || c == kCtrlR || c == kCtrlS)) {
    return {c};
  }
  // Where Backspace sends DEL, Ctrl-H is Ctrl-Backspace.
  if (c == kCtrlH && erase == kDelete) {
    return delivered(keysOf(EditAction::kDeletePreviousWord));
  }
  return delivered(erases ? keysOf(EditAction::kDeletePrevious) : std::u32string{c});
}

std::u32string KeyTranslator::takeAfterEscape(char32_t c) {
  if (c == '[' || c == 'O') {
    held += c;
    return {};
  }
  // ESC ESC and a sequence: how some terminals send Alt with a key.
  if (c == kEscape) {
    alt = true;
    return {};
  }
  held.clear();
  return delivered(metaKey(c));
}

std::u32string KeyTranslator::metaKey(char32_t c) const {
  switch (c) {
    case 'b':
    case 'B':
      return keysOf(EditAction::kPreviousWord);
    case 'f':
    case 'F':
      return keysOf(EditAction::kNextWord);
    case 'd':
    case 'D':
      return keysOf(EditAction::kDeleteNextWord);
    case kDelete:
    case kCtrlH:
      return keysOf(EditAction::kDeletePreviousWord);
    default:
      return c == erase ? keysOf(EditAction::kDeletePreviousWord) : std::u32string{kEscape, c};
  }
}

std::u32string KeyTranslator::takeInSequence(char32_t c) {
  bool csi = held[1] == '[';
  bool parameters = held.size() > 2;
  if ((c >= 0x40 && c <= 0x7e) || (csi && parameters && c == '$')) {
    std::u32string keys = translated(!csi, std::u32string_view(held).substr(2), c, alt);
    if (csi && !parameters && c == 'M') {
      skipping = kMouseReportBytes;
    }
    held.clear();
    return keys.empty() ? keys : delivered(keys);
  }
  if (c >= 0x20 && c <= 0x3f && held.size() < kLongestSequence) {
    held += c;
    return {};
  }
  // No key's sequence: what came of it is dropped, and `c` taken anew.
  held.clear();
  return take(c);
}

std::u32string KeyTranslator::delivered(std::u32string keys) {
  searching = keys.size() == 1 && (keys[0] == kCtrlR || keys[0] == kCtrlS);
  return keys;
}
