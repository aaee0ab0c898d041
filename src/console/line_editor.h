#ifndef HABITATS_CONSOLE_LINE_EDITOR_H_
#define HABITATS_CONSOLE_LINE_EDITOR_H_

#include <sys/types.h>

#include <cstdio>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "console/key_sequences.h"
#include "console/utf8_escape.h"

struct editline;
struct historyW;

// Reads the answers at a terminal with libedit's line editing: the arrow
// keys, Home and End, Ctrl-A and Ctrl-E move, Delete and Backspace delete,
// a character with its combining marks as one, Ctrl or Alt with them works
// by words, and the up and down arrows recall the answers given earlier in
// the run to the same question, which are kept in memory only. Every byte
// typed is kept as typed, valid UTF-8 or not, and no answer holds a line
// feed. The terminal is left as it was found.
class LineEditor {
 public:
  // Sets the character type from the environment, a C or POSIX one as
  // UTF-8, and opens an editor, if standard input and output are both
  // terminals and the character set is UTF-8; otherwise changes nothing and
  // gives null, and the answers are read as they come. The editor reads the
  // bytes of standard input through `input`, which keeps those typed ahead,
  // and shows the line on `output`, which must be a terminal too.
  static std::unique_ptr<LineEditor> openAtTerminal(std::streambuf& input,
                                                    std::FILE* output = stdout);

  // Whether the program was built with libedit; without it there is never
  // an editor.
  static bool built();

  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Shows `prompt`, whose bytes are written as they stand, and reads one
  // line into `line`, without its line feed, with the answers given before
  // to the same prompt as its history; false at the end of input
  // (Ctrl-D on an empty line, a terminal hung up, a read failed or cut
  // short by a signal).
  bool readLine(std::string_view prompt, std::string& line);

  // Where `signal` comes while a line is edited, shows the key that sends
  // it as the terminal would echo it without editing: ^C for Ctrl-C. Safe
  // in a signal handler.
  static void showInterruption(int signal);

 private:
  explicit LineEditor(std::streambuf& input);
  bool open(std::FILE* output);

  void bindKeys();
  // The history of the answers to `prompt`, made at its first use.
  historyW* historyOf(std::string_view prompt);

  // libedit's hooks for reading a character and showing the prompt.
  static int readCharacter(editline* editor, wchar_t* c);
  static wchar_t* promptOf(editline* editor);
  static LineEditor& of(editline* editor);
  // The up and down arrows: down at the newest line keeps what is typed.
  static unsigned char previousHistory(editline* editor, int key);
  static unsigned char nextHistory(editline* editor, int key);

  // The next character for the editor, a key's translated: 1, or 0 at the
  // end of input.
  int nextCharacter(wchar_t* c);
  // The next character typed: false at the end of input.
  bool nextTyped(char32_t& c);
  // The next byte of standard input, or -1 at its end.
  int nextByte();
  // Shows the line anew after the terminal changed its size.
  void redrawResized();
  // libedit's output, held: the write function of `shown`.
  static ssize_t holdShown(void* lineEditor, const char* bytes, size_t size);
  // Writes what libedit has shown since the last time to the terminal.
  void writeShown();

  std::streambuf& input;
  std::FILE* output = nullptr;
  // Where libedit's own messages go, such as that it found no description
  // of the terminal and edits as on a dumb one: nowhere.
  std::FILE* libraryMessages = nullptr;
  // The stream that libedit shows the line on, and what it holds.
  std::FILE* shown = nullptr;
  std::string pendingShown;
  Utf8EscapeDecoder decoder;
  KeyTranslator translator;
  std::u32string translatedKeys;
  // The character that the editor was given last.
  char32_t lastGiven = 0;
  std::wstring prompt;
  editline* editor = nullptr;
  std::map<std::string, historyW*, std::less<>> histories;
  historyW* history = nullptr;
  // How many answers up the history the line stands.
  int historyDepth = 0;
};

#endif  // HABITATS_CONSOLE_LINE_EDITOR_H_
