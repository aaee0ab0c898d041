#include "console/standard_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "console/descriptor_input.h"
#include "console/descriptor_reads.h"
#include "console/interruptions.h"

namespace {

const int kStandardInput = 0;
const int kStandardOutput = 1;
const int kStandardError = 2;

bool isClosed(int fd) { return _get_osfhandle(fd) < 0; }

// Whether the standard handle `which` is a console, as GetConsoleMode tells:
// the C runtime's isatty is true for NUL too.
bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Whether standard output was closed.
bool guardStandardDescriptors() {
  bool outputClosed = isClosed(kStandardOutput);
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    if (isClosed(fd)) {
      // _open gives the lowest free descriptor: this one, as those below it
      // are open by now. Where NUL cannot be had, nothing can be done.
      static_cast<void>(_open("NUL", _O_RDWR));
    }
  }
  return outputClosed;
}

std::wstring wideOf(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  auto length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

// How many bytes at the start of `text` end on a whole UTF-8 sequence: a
// sequence cut by the end waits for the rest of its bytes.
size_t wholeSequences(std::string_view text) {
  for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
    auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xc0) == 0x80) {
      continue;
    }
    size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

// Standard output or error as Windows takes it. At a console, the UTF-8
// that the program holds is shown through the console's UTF-16 interface,
// whatever its code page. Elsewhere the bytes go as text mode writes them,
// each line feed as CR LF, and a reader that has gone is said as EPIPE,
// which the C runtime would call EINVAL.
class StandardOutput : public std::streambuf {
 public:
  explicit StandardOutput(DWORD which) : handle(GetStdHandle(which)), atConsole(isConsole(which)) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      held.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    held.append(text, static_cast<size_t>(count));
    return count;
  }

  int sync() override { return atConsole ? writeToConsole() : writeBytes(); }

 private:
  int writeToConsole() {
    size_t whole = wholeSequences(held);
    std::wstring wide;
    for (wchar_t c : wideOf(std::string_view(held).substr(0, whole))) {
      if (c == L'\n') {
        wide += L'\r';
      }
      wide += c;
    }
    held.erase(0, whole);
    DWORD written = 0;
    auto length = static_cast<DWORD>(wide.size());
    if (length > 0 &&
        (WriteConsoleW(handle, wide.data(), length, &written, nullptr) == 0 || written != length)) {
      errno = EIO;
      return -1;
    }
    return 0;
  }

  int writeBytes() {
    std::string bytes;
    bytes.reserve(held.size() + held.size() / 8);
    for (char c : held) {
      if (c == '\n') {
        bytes += '\r';
      }
      bytes += c;
    }
    held.clear();
    std::string_view left = bytes;
    while (!left.empty()) {
      DWORD written = 0;
      if (WriteFile(handle, left.data(), static_cast<DWORD>(left.size()), &written, nullptr) == 0) {
        DWORD error = GetLastError();
        bool readerGone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                          error == ERROR_PIPE_NOT_CONNECTED;
        errno = readerGone ? EPIPE : EIO;
        return -1;
      }
      left.remove_prefix(written);
    }
    return 0;
  }

  HANDLE handle;
  bool atConsole;
  std::string held;
};

// Standard input read byte for byte, or a console's lines as UTF-8;
// standard output and error as StandardOutput writes them, so that both end
// their lines in CR LF and show every character at a console.
class StandardConsole : public Console {
 public:
  explicit StandardConsole(bool outputClosed);
  ~StandardConsole() override;
  StandardConsole(const StandardConsole&) = delete;
  StandardConsole& operator=(const StandardConsole&) = delete;

  bool inputIsWaiting() override { return input.lineIsWaiting(); }
  int inputFailure() const override { return input.failure(); }
  void catchInterruptions() override;
  void holdInterruptions() override { holdInterruptionSignals(); }
  void releaseInterruptions() override { releaseInterruptionSignals(); }
  // Told by the cursor, which Ctrl-Z Enter has moved to a new line.
  bool outputAtLineStart() override;

  // What the console's control handler does, on its own thread.
  void closeByEvent(int signal) noexcept;

 private:
  DescriptorInput input{kStandardInput};
  std::streambuf* libraryInput;
  std::streambuf* libraryOutput;
  std::streambuf* libraryErrors;
  StandardOutput output{STD_OUTPUT_HANDLE};
  StandardOutput errors{STD_ERROR_HANDLE};
};

// The control handler is given nothing but the event, so the console that
// catches them is reached through this one pointer; the handler runs on a
// thread of its own, which may come after the console has gone.
std::atomic<StandardConsole*> catchingConsole = nullptr;

void onInterruption(int signal) {
  if (StandardConsole* console = catchingConsole) {
    console->closeByEvent(signal);
  }
}

StandardConsole::StandardConsole(bool outputClosed)
    : Console(
          std::cin, std::cout, std::cerr,
          {isConsole(STD_OUTPUT_HANDLE), isConsole(STD_ERROR_HANDLE), isConsole(STD_INPUT_HANDLE)}),
      libraryInput(std::cin.rdbuf(&input)),
      libraryOutput(std::cout.rdbuf(&output)),
      libraryErrors(std::cerr.rdbuf(&errors)) {
  if (outputClosed) {
    noteClosedOutput();
  }
  // A read that runs out of memory would otherwise look like the end of
  // input, and the run would go on to a save that has no memory either.
  std::cin.exceptions(std::ios::badbit);
}

StandardConsole::~StandardConsole() {
  StandardConsole* self = this;
  catchingConsole.compare_exchange_strong(self, nullptr);
  std::cout.flush();
  std::cout.rdbuf(libraryOutput);
  std::cerr.rdbuf(libraryErrors);
  std::cin.exceptions(std::ios::goodbit);
  std::cin.rdbuf(libraryInput);
}

void StandardConsole::catchInterruptions() {
  catchingConsole = this;
  catchInterruptionSignals(onInterruption);
}

bool StandardConsole::outputAtLineStart() {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  return outputIsTerminal() &&
         GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen) != 0 &&
         screen.dwCursorPosition.X == 0;
}

void StandardConsole::closeByEvent(int signal) noexcept {
  interrupt(signal);
  // Reads now meet the end of input.
  cutReadsShort();
}

}  // namespace

Console& openStandardConsole() {
  bool outputClosed = guardStandardDescriptors();
  // The standard streams keep buffers of their own, apart from C's stdio,
  // which the program does not use.
  std::ios::sync_with_stdio(false);
  // Not on the heap, as on POSIX: freeing its buffers after a large
  // register's homes would cost the allocator a pass over all of them.
  static StandardConsole console(outputClosed);
  return console;
}
