#include "console/descriptor_reads.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

std::atomic<bool> cutShort = false;
// Whether the main thread is in a read, or about to start one, which a cut
// must then cancel.
std::atomic<bool> reading = false;
HANDLE readingThread = nullptr;

// A console's line, read in UTF-16 and kept as UTF-8 until taken.
std::string consoleLine;
size_t consoleLineTaken = 0;

HANDLE handleOf(int fd) {
  intptr_t handle = _get_osfhandle(fd);
  // The C runtime gives the handle as an integer, -1 or -2 for none.
  return handle < 0 ? nullptr
                    : reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

std::string utf8Of(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  auto length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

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
// prompt, or for a read cut short.
bool readConsoleLine(HANDLE console) {
  wchar_t wide[4096];
  std::wstring line;
  do {
    DWORD count = 0;
    if (ReadConsoleW(console, wide, static_cast<DWORD>(std::size(wide)), &count, nullptr) == 0 ||
        count == 0) {
      return false;
    }
    line.append(wide, count);
  } while (line.back() != L'\n');
  if (line.front() == L'\x1a') {
    return false;
  }
  consoleLine = utf8Of(line);
  consoleLineTaken = 0;
  return true;
}

size_t readConsole(HANDLE console, char* into, size_t most) {
  if (consoleLineTaken == consoleLine.size() && !readConsoleLine(console)) {
    return 0;
  }
  size_t count = std::min(most, consoleLine.size() - consoleLineTaken);
  consoleLine.copy(into, count, consoleLineTaken);
  consoleLineTaken += count;
  return count;
}

size_t readBytes(HANDLE input, char* into, size_t most, int& failure) {
  DWORD count = 0;
  auto size = static_cast<DWORD>(std::min<size_t>(most, MAXDWORD));
  if (ReadFile(input, into, size, &count, nullptr) != 0) {
    return count;
  }
  DWORD error = GetLastError();
  // A pipe whose writer has gone is at its end; so is a read cancelled.
  if (error != ERROR_BROKEN_PIPE && error != ERROR_OPERATION_ABORTED && error != ERROR_HANDLE_EOF) {
    failure = errnoOf(error);
  }
  return 0;
}

// A file's bytes after its position.
size_t bytesLeftIn(HANDLE file) {
  LARGE_INTEGER size;
  LARGE_INTEGER position;
  LARGE_INTEGER none = {};
  if (GetFileSizeEx(file, &size) == 0 ||
      SetFilePointerEx(file, none, &position, FILE_CURRENT) == 0 ||
      size.QuadPart <= position.QuadPart) {
    return 0;
  }
  return static_cast<size_t>(std::min<LONGLONG>(size.QuadPart - position.QuadPart, MAXDWORD));
}

}  // namespace

size_t readDescriptor(int fd, char* into, size_t most, int& failure) {
  HANDLE input = handleOf(fd);
  if (input == nullptr) {
    return 0;
  }
  if (readingThread == nullptr) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &readingThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
  }
  // Marked before the cut is looked at, so that a cut either is seen here
  // or sees this read and cancels it.
  reading = true;
  size_t count = 0;
  if (!cutShort) {
    count =
        isConsole(input) ? readConsole(input, into, most) : readBytes(input, into, most, failure);
  }
  reading = false;
  return cutShort ? 0 : count;
}

size_t bytesWaiting(int fd) {
  HANDLE input = handleOf(fd);
  if (input == nullptr || cutShort) {
    return 0;
  }
  if (isConsole(input)) {
    return consoleLine.size() - consoleLineTaken;
  }
  DWORD waiting = 0;
  switch (GetFileType(input)) {
    case FILE_TYPE_PIPE:
      return PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) != 0 ? waiting : 0;
    case FILE_TYPE_DISK:
      return bytesLeftIn(input);
    default:
      return 0;
  }
}

// The C runtime holds a descriptor's lock while it reads, so the input
// cannot be swapped under the read, as a signal handler does elsewhere: the
// read is cancelled instead, again until the main thread has left it, since
// a cancel that comes just before the read starts is lost.
void cutReadsShort() {
  cutShort = true;
  while (reading) {
    CancelSynchronousIo(readingThread);
    Sleep(1);
  }
}
