#include "console/line_editor.h"

#include <histedit.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "console/terminal_settings.h"

static_assert(sizeof(wchar_t) == sizeof(char32_t), "libedit's characters hold any code point");

namespace {

// Enough to go back through a long session; each is a line typed.
constexpr int kHistorySize = 500;

// Keys that some terminals send for Home, End and Delete and that libedit
// may not know from the terminal's description.
const wchar_t* const kKeyBindings[][2] = {
    {L"\033[1~", L"ed-move-to-beg"},      {L"\033[7~", L"ed-move-to-beg"},
    {L"\033[H", L"ed-move-to-beg"},       {L"\033OH", L"ed-move-to-beg"},
    {L"\033[4~", L"ed-move-to-end"},      {L"\033[8~", L"ed-move-to-end"},
    {L"\033[F", L"ed-move-to-end"},       {L"\033OF", L"ed-move-to-end"},
    {L"\033[3~", L"ed-delete-next-char"},
};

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

// Ctrl-D: the end of input on an empty line, as at a terminal without
// editing, where libedit's own would show it as ^D; otherwise it deletes the
// character under the cursor.
unsigned char endOrDeleteNext(EditLine* editor, int /*key*/) {
  const LineInfoW* line = el_wline(editor);
  if (line->buffer == line->lastchar) {
    return CC_EOF;
  }
  if (line->cursor == line->lastchar) {
    return CC_ERROR;
  }
  el_cursor(editor, 1);
  el_wdeletestr(editor, 1);
  return CC_REFRESH;
}

std::wstring toWide(const std::u32string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::unique_ptr<LineEditor> LineEditor::openAtTerminal(std::streambuf& input) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0 || !takeUtf8CharacterType()) {
    return nullptr;
  }
  std::unique_ptr<LineEditor> lineEditor(new LineEditor(input));
  if (!lineEditor->open() || !keepTerminalSettings(STDIN_FILENO)) {
    std::setlocale(LC_CTYPE, "C");
    return nullptr;
  }
  return lineEditor;
}

bool LineEditor::built() { return true; }

LineEditor::LineEditor(std::streambuf& input) : input(input) {}

LineEditor::~LineEditor() {
  if (editor != nullptr) {
    // el_end would put the settings back flushing the input, which would
    // throw away what was typed ahead for the shell; readLine has put them
    // back already.
    el_wset(editor, EL_EDITMODE, 0);
    el_end(editor);
  }
  if (history != nullptr) {
    history_wend(history);
  }
}

bool LineEditor::open() {
  editor = el_init("habitats", stdin, stdout, stderr);
  history = history_winit();
  if (editor == nullptr || history == nullptr) {
    return false;
  }
  HistEventW event;
  history_w(history, &event, H_SETSIZE, kHistorySize);
  history_w(history, &event, H_SETUNIQUE, 1);
  el_wset(editor, EL_EDITOR, L"emacs");
  el_wset(editor, EL_CLIENTDATA, this);
  el_wset(editor, EL_GETCFN, readCharacter);
  el_wset(editor, EL_PROMPT, promptOf);
  el_wset(editor, EL_HIST, history_w, history);
  // libedit binds the code points from U+0080 to U+00FF that the locale
  // does not call printable as meta keys; each is a character typed.
  for (wchar_t c = 0x80; c <= 0xff; ++c) {
    const wchar_t key[] = {c, L'\0'};
    el_wset(editor, EL_BIND, key, L"ed-insert", nullptr);
  }
  // A tab is a character of an answer, as it is without editing.
  el_wset(editor, EL_BIND, L"^I", L"ed-insert", nullptr);
  el_wset(editor, EL_ADDFN, L"end-or-delete-next", L"End of input, or delete the next character",
          endOrDeleteNext);
  el_wset(editor, EL_BIND, L"^D", L"end-or-delete-next", nullptr);
  for (const auto& binding : kKeyBindings) {
    el_wset(editor, EL_BIND, binding[0], binding[1], nullptr);
  }
  return true;
}

bool LineEditor::readLine(std::string_view promptBytes, std::string& line) {
  prompt = toWide(decodeEscaped(promptBytes));
  int count = 0;
  noteLineEditing(true);
  // In the editor's settings before the prompt shows, where libedit would
  // take them only at the first key, after the terminal had echoed what was
  // typed meanwhile.
  el_wset(editor, EL_PREP_TERM, 1);
  const wchar_t* text = el_wgets(editor, &count);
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
  if (!typed.empty()) {
    HistEventW event;
    history_w(history, &event, H_ENTER, typed.c_str());
  }
  line = encodeEscaped(std::u32string(typed.begin(), typed.end()));
  return true;
}

void LineEditor::showInterruption(int signal) { echoSignalKey(signal); }

int LineEditor::readCharacter(editline* editor, wchar_t* c) {
  void* lineEditor = nullptr;
  el_wget(editor, EL_CLIENTDATA, &lineEditor);
  return static_cast<LineEditor*>(lineEditor)->nextCharacter(c);
}

wchar_t* LineEditor::promptOf(editline* editor) {
  void* lineEditor = nullptr;
  el_wget(editor, EL_CLIENTDATA, &lineEditor);
  return static_cast<LineEditor*>(lineEditor)->prompt.data();
}

int LineEditor::nextCharacter(wchar_t* c) {
  while (!decoder.ready()) {
    int byte = nextByte();
    if (byte < 0) {
      decoder.finish();
      if (!decoder.ready()) {
        *c = L'\0';
        return 0;
      }
      break;
    }
    decoder.push(static_cast<unsigned char>(byte));
  }
  *c = static_cast<wchar_t>(decoder.take());
  return 1;
}

int LineEditor::nextByte() {
  while (input.in_avail() <= 0) {
    TerminalEvent event = waitForTerminal(STDIN_FILENO);
    if (event == TerminalEvent::kInput) {
      break;
    }
    // Back from a stop, the line is shown anew on the line where the cursor
    // stands, below what the shell wrote meanwhile.
    if (event == TerminalEvent::kResized) {
      el_resize(editor);
    } else {
      el_wset(editor, EL_REFRESH);
    }
  }
  std::streambuf::int_type byte = input.sbumpc();
  return byte == std::streambuf::traits_type::eof() ? -1 : byte;
}
