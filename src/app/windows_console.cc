/*
 * Carries console text between the program's UTF-8 and the UTF-16 of the Windows console, and
 * reads files and pipes as plain bytes. Output gathers in a stream buffer that replaces the one of
 * std::cout and reaches the console only at a flush. Input from a console is fetched a whole line
 * at a time into a shared buffer, which later reads empty before they ask for another line. Each
 * read is bracketed by the interruption calls, so that a control event can cancel it.
 */
#include "app/windows_console.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "app/interruption.h"

namespace {

// Folds both results of GetStdHandle that give no usable handle, null and INVALID_HANDLE_VALUE,
// into null, so that callers need one test.
HANDLE standardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

std::string utf8Of(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  // The first call only measures and the second fills; with an explicit length, no terminating
  // null is counted.
  auto length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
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
// sequence cut by the buffer's end waits for its other bytes.
size_t wholeSequences(std::string_view text) {
  // For "a" followed by 0xE2 0x82, the loop steps over 0x82 and finds 0xE2 two bytes from the end;
  // it needs three, so only the 1 byte before it is whole.
  size_t end = text.size();
  for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
    auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xc0) == 0x80) {
      continue;
    }
    size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (length > back) {
      end = text.size() - back;
    }
    break;
  }
  return end;
}

// std::cout at a console: the bytes held are UTF-8, shown through the
// console's UTF-16 interface, whatever its code page.
class ConsoleWriter : public std::streambuf {
 public:
  explicit ConsoleWriter(HANDLE console) : console(console) {}

 protected:
  // No put area is ever set, so single characters arrive here, and longer text in xsputn; both
  // only add to `held`.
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

  // Shows what is held up to the last whole sequence, with a carriage return before each line
  // feed; a cut sequence stays for the next flush.
  int sync() override {
    size_t whole = wholeSequences(held);
    std::wstring wide;
    for (wchar_t c : wideOf(std::string_view(held).substr(0, whole))) {
      if (c == L'\n') {
        wide += L'\r';
      }
      wide += c;
    }
    // Removed before the write, so text whose write fails is not tried again.
    held.erase(0, whole);
    DWORD written = 0;
    auto length = static_cast<DWORD>(wide.size());
    if (length > 0 && (WriteConsoleW(console, wide.data(), length, &written, nullptr) == 0 ||
                       written != length)) {
      // WriteConsoleW reports through GetLastError, not errno, which is where the reason of a
      // failed flush is looked for.
      errno = EIO;
      return -1;
    }
    return 0;
  }

 private:
  HANDLE console;
  std::string held;
};

// A console's line, read in UTF-16 and kept as UTF-8 until taken.
std::string consoleLine;
size_t consoleLineTaken = 0;

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// Reads the next line typed at the console into consoleLine; false at the
// end of input, which is Ctrl-Z at the start of a line, as at the command
// prompt.
bool readConsoleLine(HANDLE console) {
  wchar_t wide[4096];
  std::wstring line;
  // A line longer than the array comes in several pieces; they are joined before conversion, so a
  // surrogate pair split between two pieces stays whole.
  do {
    DWORD count = 0;
    if (ReadConsoleW(console, wide, static_cast<DWORD>(std::size(wide)), &count, nullptr) == 0) {
      return false;
    }
    if (count == 0) {
      return false;
    }
    line.append(wide, count);
  } while (line.back() != L'\n');
  // The line cannot be empty here, since a read of no characters has returned already.
  if (line.front() == L'\x1a') {
    return false;
  }
  consoleLine = utf8Of(line);
  consoleLineTaken = 0;
  return true;
}

// Hands out at most `most` bytes; with a line of 10 bytes and room for 4, three calls give 4, 4
// and 2, and the next one reads a new line.
long readConsole(HANDLE console, char* into, size_t most) {
  if (consoleLineTaken == consoleLine.size() && !readConsoleLine(console)) {
    return 0;
  }
  size_t count = std::min(most, consoleLine.size() - consoleLineTaken);
  std::memcpy(into, consoleLine.data() + consoleLineTaken, count);
  consoleLineTaken += count;
  return static_cast<long>(count);
}

long readBytes(HANDLE input, char* into, size_t most) {
  DWORD count = 0;
  // ReadFile takes a 32-bit count, so a larger request is capped and simply reads less.
  auto size = static_cast<DWORD>(std::min<size_t>(most, MAXDWORD));
  if (ReadFile(input, into, size, &count, nullptr) != 0) {
    return static_cast<long>(count);
  }
  DWORD error = GetLastError();
  // A pipe whose writer has gone is at its end; a read cancelled by an
  // interruption reads nothing more.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_OPERATION_ABORTED || error == ERROR_HANDLE_EOF) {
    return 0;
  }
  errno = errnoOf(error);
  return -1;
}

}  // namespace

bool isConsole(StandardStream stream) {
  DWORD which = stream == StandardStream::kInput    ? STD_INPUT_HANDLE
                : stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                    : STD_ERROR_HANDLE;
  DWORD mode = 0;
  HANDLE handle = standardHandle(which);
  return handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

bool isClosedDescriptor(int fd) { return _get_osfhandle(fd) < 0; }

void writeConsoleAsUtf8() {
  if (isConsole(StandardStream::kOutput)) {
    static ConsoleWriter writer(standardHandle(STD_OUTPUT_HANDLE));
    std::cout.rdbuf(&writer);
  }
}

long readStandardInput(char* into, size_t most) {
  HANDLE input = standardHandle(STD_INPUT_HANDLE);
  // When this refuses, no read was marked as begun, so there is none to end.
  if (input == nullptr || !startInterruptibleRead()) {
    return 0;
  }
  long count = isConsole(StandardStream::kInput) ? readConsole(input, into, most)
                                           : readBytes(input, into, most);
  // Must follow every read that was started: the control handler keeps cancelling until this
  // clears the mark.
  endInterruptibleRead();
  // Bytes or an error that came along with an interruption are dropped, so the caller sees the end
  // of input.
  return interruption() != 0 ? 0 : count;
}

size_t bytesWaitingOnStandardInput() {
  HANDLE input = standardHandle(STD_INPUT_HANDLE);
  if (input == nullptr) {
    return 0;
  }
  // Counts only what is left of the line already fetched, not keys typed since.
  if (isConsole(StandardStream::kInput)) {
    return consoleLine.size() - consoleLineTaken;
  }
  DWORD waiting = 0;
  if (GetFileType(input) == FILE_TYPE_PIPE) {
    return PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) != 0 ? waiting : 0;
  }
  LARGE_INTEGER size;
  LARGE_INTEGER position;
  LARGE_INTEGER none = {};
  if (GetFileType(input) == FILE_TYPE_DISK && GetFileSizeEx(input, &size) != 0 &&
      SetFilePointerEx(input, none, &position, FILE_CURRENT) != 0 &&
      size.QuadPart > position.QuadPart) {
    // A file of 100 bytes read up to byte 40 has 60 waiting.
    return static_cast<size_t>(std::min<LONGLONG>(size.QuadPart - position.QuadPart, MAXDWORD));
  }
  return 0;
}
