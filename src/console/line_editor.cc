#include "console/line_editor.h"

#include <histedit.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "console/terminal_settings.h"

static_assert(sizeof(wchar_t) == sizeof(char32_t), "libedit's characters hold any code point");

namespace {

// Enough to go back through a long session; each is a line typed.
constexpr int kHistorySize = 500;

// libedit takes its characters in the locale's character type, which must
// be UTF-8 for the decoding done here; the C and POSIX locales are taken as
// UTF-8, which almost every terminal sends today. A locale that the
// environment names but the system lacks leaves the C one. Gives the C one
// back where another character set is found.
bool takeUtf8CharacterType() {
  const char* name = std::setlocale(LC_CTYPE, "");
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    name = std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  if (name != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    return true;
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

// A combining mark, or another character that takes no column of its own,
// such as a zero width joiner: it goes with the character before it.
bool joinsPrevious(wchar_t c) { return c != L'\0' && ::wcwidth(c) == 0; }

// The characters from the cursor back to the start of the character before
// it, with its marks.
int lengthBefore(const LineInfoW* line) {
  const wchar_t* start = line->cursor;
  while (start > line->buffer && joinsPrevious(start[-1])) {
    --start;
  }
  if (start > line->buffer) {
    --start;
  }
  return static_cast<int>(line->cursor - start);
}

// The characters of the one under the cursor, with its marks.
int lengthAfter(const LineInfoW* line) {
  const wchar_t* end = line->cursor;
  if (end < line->lastchar) {
    ++end;
  }
  while (end < line->lastchar && joinsPrevious(*end)) {
    ++end;
  }
  return static_cast<int>(end - line->cursor);
}

unsigned char backwardCharacter(EditLine* editor, int /*key*/) {
  int length = lengthBefore(el_wline(editor));
  if (length == 0) {
    return CC_ERROR;
  }
  el_cursor(editor, -length);
  return CC_CURSOR;
}

unsigned char forwardCharacter(EditLine* editor, int /*key*/) {
  int length = lengthAfter(el_wline(editor));
  if (length == 0) {
    return CC_ERROR;
  }
  el_cursor(editor, length);
  return CC_CURSOR;
}

unsigned char deletePrevious(EditLine* editor, int /*key*/) {
  int length = lengthBefore(el_wline(editor));
  if (length == 0) {
    return CC_ERROR;
  }
  el_wdeletestr(editor, length);
  return CC_REFRESH;
}

unsigned char deleteNext(EditLine* editor, int /*key*/) {
  int length = lengthAfter(el_wline(editor));
  if (length == 0) {
    return CC_ERROR;
  }
  el_cursor(editor, length);
  el_wdeletestr(editor, length);
  return CC_REFRESH;
}

// Ctrl-D: the end of input on an empty line, as at a terminal without
// editing, where libedit's own would show it as ^D; otherwise it deletes the
// character under the cursor.
unsigned char endOrDeleteNext(EditLine* editor, int key) {
  const LineInfoW* line = el_wline(editor);
  return line->buffer == line->lastchar ? CC_EOF : deleteNext(editor, key);
}

std::wstring toWide(const std::u32string& text) { return {text.begin(), text.end()}; }

// The keys that the translator sends for an action, and libedit's function
// or the program's own that it binds them to.
struct ActionBinding {
  EditAction action;
  const wchar_t* function;
};

const ActionBinding kActionBindings[] = {
    {EditAction::kPreviousWord, L"ed-prev-word"},
    {EditAction::kNextWord, L"em-next-word"},
    {EditAction::kDeleteNextWord, L"em-delete-next-word"},
    {EditAction::kDeletePreviousWord, L"ed-delete-prev-word"},
    {EditAction::kDeletePrevious, L"delete-previous"},
    {EditAction::kDeleteNext, L"delete-next"},
    {EditAction::kPreviousHistory, L"ed-prev-history"},
    {EditAction::kNextHistory, L"ed-next-history"},
};

}  // namespace

std::unique_ptr<LineEditor> LineEditor::openAtTerminal(std::streambuf& input, std::FILE* output) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0 ||
      ::isatty(::fileno(output)) == 0 || !takeUtf8CharacterType()) {
    return nullptr;
  }
  std::unique_ptr<LineEditor> lineEditor(new LineEditor(input));
  if (!keepTerminalSettings(STDIN_FILENO) || !lineEditor->open(output)) {
    std::setlocale(LC_CTYPE, "C");
    return nullptr;
  }
  return lineEditor;
}

bool LineEditor::built() { return true; }

LineEditor::LineEditor(std::streambuf& input) : input(input), translator(0x7f) {}

LineEditor::~LineEditor() {
  if (editor != nullptr) {
    // el_end would put the settings back flushing the input, which would
    // throw away what was typed ahead for the shell; readLine has put them
    // back already.
    el_wset(editor, EL_EDITMODE, 0);
    el_end(editor);
  }
  for (auto& [prompt, answers] : histories) {
    history_wend(answers);
  }
  if (shown != nullptr) {
    std::fclose(shown);
  }
  if (libraryMessages != nullptr) {
    std::fclose(libraryMessages);
  }
}

bool LineEditor::open(std::FILE* output) {
  this->output = output;
  libraryMessages = std::fopen("/dev/null", "we");
  if (libraryMessages == nullptr) {
    return false;
  }
  editor = el_init("habitats", stdin, output, libraryMessages);
  if (editor == nullptr) {
    return false;
  }
  // libedit flushes its output after every key that it handles. Held while
  // more keys of the line are at hand, the echo of a line that came in one
  // read goes out in one write, its bytes unchanged. libedit needs the
  // terminal's own stream until it has found the terminal.
  shown = ::fopencookie(this, "w", {nullptr, holdShown, nullptr, nullptr});
  if (shown == nullptr) {
    return false;
  }
  el_wset(editor, EL_SETFP, 1, shown);
  translator = KeyTranslator(foundEraseCharacter());
  el_wset(editor, EL_EDITOR, L"emacs");
  el_wset(editor, EL_CLIENTDATA, this);
  el_wset(editor, EL_GETCFN, readCharacter);
  el_wset(editor, EL_PROMPT, promptOf);
  bindKeys();
  return true;
}

void LineEditor::bindKeys() {
  // libedit binds the code points from U+0080 to U+00FF that the locale
  // does not call printable as meta keys; each is a character typed.
  for (wchar_t c = 0x80; c <= 0xff; ++c) {
    const wchar_t key[] = {c, L'\0'};
    el_wset(editor, EL_BIND, key, L"ed-insert", nullptr);
  }
  // A tab is a character of an answer, as it is without editing.
  el_wset(editor, EL_BIND, L"^I", L"ed-insert", nullptr);
  const struct {
    const wchar_t* name;
    const wchar_t* key;
    unsigned char (*function)(EditLine*, int);
  } kOwnFunctions[] = {
      {L"end-or-delete-next", L"^D", endOrDeleteNext},
      {L"backward-character", L"^B", backwardCharacter},
      {L"forward-character", L"^F", forwardCharacter},
      {L"previous-history", L"^P", previousHistory},
      {L"next-history", L"^N", nextHistory},
      {L"delete-previous", nullptr, deletePrevious},
      {L"delete-next", nullptr, deleteNext},
  };
  for (const auto& own : kOwnFunctions) {
    el_wset(editor, EL_ADDFN, own.name, own.name, own.function);
    if (own.key != nullptr) {
      el_wset(editor, EL_BIND, own.key, own.name, nullptr);
    }
  }
  for (const ActionBinding& binding : kActionBindings) {
    std::wstring keys = toWide(keysOf(binding.action));
    el_wset(editor, EL_BIND, keys.c_str(), binding.function, nullptr);
  }
}

historyW* LineEditor::historyOf(std::string_view promptBytes) {
  auto found = histories.find(promptBytes);
  if (found != histories.end()) {
    return found->second;
  }
  historyW* answers = history_winit();
  if (answers == nullptr) {
    return nullptr;
  }
  HistEventW event;
  history_w(answers, &event, H_SETSIZE, kHistorySize);
  history_w(answers, &event, H_SETUNIQUE, 1);
  histories.emplace(std::string(promptBytes), answers);
  return answers;
}

bool LineEditor::readLine(std::string_view promptBytes, std::string& line) {
  prompt = toWide(decodeEscaped(promptBytes));
  history = historyOf(promptBytes);
  if (history != nullptr) {
    el_wset(editor, EL_HIST, history_w, history);
  }
  historyDepth = 0;
  translator.reset();
  translatedKeys.clear();
  lastGiven = 0;
  int count = 0;
  noteLineEditing(true);
  // In the editor's settings before the prompt shows, where libedit would
  // take them only at the first key, after the terminal had echoed what was
  // typed meanwhile.
  el_wset(editor, EL_PREP_TERM, 1);
  const wchar_t* text = el_wgets(editor, &count);
  // Nothing is held by now but where libedit ended the line itself.
  std::fflush(shown);
  writeShown();
  // libedit cannot do it itself where a signal has closed standard input.
  restoreTerminalSettings();
  noteLineEditing(false);
  if (text == nullptr || count <= 0) {
    return false;
  }
  std::wstring typed(text, static_cast<size_t>(count));
  if (typed.back() == L'\n') {
    typed.pop_back();
  }
  if (!typed.empty() && history != nullptr) {
    HistEventW event;
    history_w(history, &event, H_ENTER, typed.c_str());
  }
  line = encodeEscaped(std::u32string(typed.begin(), typed.end()));
  return true;
}

void LineEditor::showInterruption(int signal) { echoSignalKey(signal); }

LineEditor& LineEditor::of(editline* editor) {
  void* lineEditor = nullptr;
  el_wget(editor, EL_CLIENTDATA, &lineEditor);
  return *static_cast<LineEditor*>(lineEditor);
}

int LineEditor::readCharacter(editline* editor, wchar_t* c) { return of(editor).nextCharacter(c); }

wchar_t* LineEditor::promptOf(editline* editor) { return of(editor).prompt.data(); }

// libedit's own functions move through the history; the program counts the
// steps, which libedit does not tell, so as to know the newest line.
unsigned char LineEditor::previousHistory(editline* editor, int /*key*/) {
  LineEditor& self = of(editor);
  HistEventW event;
  if (self.history == nullptr || history_w(self.history, &event, H_GETSIZE) < 0 ||
      self.historyDepth >= event.num) {
    return CC_ERROR;
  }
  ++self.historyDepth;
  el_wpush(editor, toWide(keysOf(EditAction::kPreviousHistory)).c_str());
  return CC_NORM;
}

unsigned char LineEditor::nextHistory(editline* editor, int /*key*/) {
  LineEditor& self = of(editor);
  if (self.historyDepth == 0) {
    return CC_NORM;
  }
  --self.historyDepth;
  el_wpush(editor, toWide(keysOf(EditAction::kNextHistory)).c_str());
  return CC_NORM;
}

int LineEditor::nextCharacter(wchar_t* c) {
  while (translatedKeys.empty()) {
    char32_t typed = 0;
    if (!nextTyped(typed)) {
      *c = L'\0';
      return 0;
    }
    translatedKeys = translator.take(typed);
  }
  *c = static_cast<wchar_t>(translatedKeys.front());
  lastGiven = translatedKeys.front();
  translatedKeys.erase(0, 1);
  return 1;
}

bool LineEditor::nextTyped(char32_t& c) {
  while (!decoder.ready()) {
    int byte = nextByte();
    if (byte < 0) {
      decoder.finish();
      if (!decoder.ready()) {
        return false;
      }
      break;
    }
    decoder.push(static_cast<unsigned char>(byte));
  }
  c = decoder.take();
  return true;
}

int LineEditor::nextByte() {
  while (input.in_avail() <= 0) {
    writeShown();
    TerminalEvent event = waitForTerminal(STDIN_FILENO);
    if (event == TerminalEvent::kInput) {
      break;
    }
    // Back from a stop, the line is shown anew on the line where the cursor
    // stands, below what the shell wrote meanwhile.
    if (event == TerminalEvent::kResized) {
      redrawResized();
    } else {
      el_wset(editor, EL_REFRESH);
    }
  }
  std::streambuf::int_type byte = input.sbumpc();
  return byte == std::streambuf::traits_type::eof() ? -1 : byte;
}

// The line is drawn again from the start of the row where the cursor
// stands, which is cleared to the end of the screen first where the
// terminal can; the rows above it, of a line that the old width wrapped,
// stay as they were.
void LineEditor::redrawResized() {
  el_resize(editor);
  char* clear = nullptr;
  std::fputc('\r', shown);
  if (el_get(editor, EL_GETTC, "cd", &clear) == 0 && clear != nullptr) {
    std::fputs(clear, shown);
  }
  std::fflush(shown);
  el_wset(editor, EL_REFRESH);
}

// Written at once after a control character, such as the line feed that
// ends the line, so that the echo reaches the terminal in the editor's
// settings, before any key typed ahead that the terminal echoes itself.
ssize_t LineEditor::holdShown(void* lineEditor, const char* bytes, size_t size) {
  LineEditor& self = *static_cast<LineEditor*>(lineEditor);
  self.pendingShown.append(bytes, size);
  bool moreAtHand = self.input.in_avail() > 0 || !self.translatedKeys.empty();
  if (!moreAtHand || self.lastGiven < 0x20 || self.lastGiven == 0x7f) {
    self.writeShown();
  }
  return static_cast<ssize_t>(size);
}

// As libedit's own writes did, a failed one is dropped: the line goes on.
void LineEditor::writeShown() {
  std::string_view rest = pendingShown;
  while (!rest.empty()) {
    ssize_t written = ::write(::fileno(output), rest.data(), rest.size());
    if (written <= 0) {
      break;
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  pendingShown.clear();
}
