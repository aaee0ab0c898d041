#include "app/console_input.h"

#ifdef _WIN32
#include "app/windows_console.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <utility>

#include "app/console_output.h"
#include "app/interruption.h"
#include "model/field_text.h"

namespace {

// Standard input, read by the program itself: the stream buffer that the
// library gives cannot say whether it holds a whole line, nor why a read
// failed.
class ConsoleBuffer : public std::streambuf {
 public:
  ConsoleBuffer() { setg(buffer, buffer, buffer); }

  bool holdsWholeLine() const {
    return std::memchr(gptr(), '\n', static_cast<size_t>(egptr() - gptr())) != nullptr;
  }

  // Reads what the system says is waiting, which cannot block.
  void takeWaiting() {
#ifdef _WIN32
    size_t waiting = bytesWaitingOnStandardInput();
#else
    int waiting = 0;
    static_cast<void>(::ioctl(STDIN_FILENO, FIONREAD, &waiting));
#endif
    if (waiting > 0) {
      keepUnread();
      readMore(static_cast<size_t>(waiting));
    }
  }

  int failure() const { return error; }

 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      keepUnread();
      readMore(sizeof buffer);
    }
    return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

 private:
  // Moves the bytes not yet taken to the start of the buffer.
  void keepUnread() {
    auto unread = static_cast<size_t>(egptr() - gptr());
    std::memmove(buffer, gptr(), unread);
    setg(buffer, buffer, buffer + unread);
  }

  void readMore(size_t most) {
    auto held = static_cast<size_t>(egptr() - eback());
    size_t room = std::min(most, sizeof buffer - held);
#ifdef _WIN32
    long count = readStandardInput(buffer + held, room);
#else
    ssize_t count;
    do {
      count = ::read(STDIN_FILENO, buffer + held, room);
    } while (count < 0 && errno == EINTR);
#endif
    if (count < 0 && error == 0) {
      error = errno;
    }
    setg(buffer, buffer, buffer + held + std::max<decltype(count)>(count, 0));
  }

  char buffer[size_t{64} << 10];
  int error = 0;
};

ConsoleBuffer console;

// Set once a signal has cut a read short. The end of input needs no flag of
// its own: it leaves std::cin failed.
bool interrupted = false;

std::string interruptedRead() {
  interrupted = true;
  return "";
}

std::function<void()> beforeEachRead;

// Reads one line of standard input; false at its end. A failed read, such as
// that of a terminal hung up, ends the input as its end does.
bool readAnswer(std::string& line) {
  try {
    return static_cast<bool>(std::getline(std::cin, line));
  } catch (const std::ios_base::failure&) {
    return false;
  }
}

}  // namespace

int32_t readInt(std::string prompt) { return parseInt(readLine(std::move(prompt))); }

double readDouble(std::string prompt) { return parseDouble(readLine(std::move(prompt))); }

std::string readLine(std::string prompt) {
  if (interruption() != 0) {
    return interruptedRead();
  }
  if (inputCutShort()) {
    return "";
  }
  if (beforeEachRead) {
    beforeEachRead();
  }
  std::cout << prompt << std::flush;
  noteOutputFailure();
  std::string inputString;
  bool answered = readAnswer(inputString);
  // A line that comes in after the signal, even one already buffered, is
  // not the user's answer any more.
  if (interruption() != 0) {
    return interruptedRead();
  }
  if (!answered) {
    if (outputIsTerminal()) {
      std::cout << std::endl;
      noteOutputFailure();
    }
    return "";
  }
  // A CR LF line end, as from a file made on another system.
  if (inputString.ends_with('\r')) {
    inputString.pop_back();
  }
  return inputString;
}

void callBeforeEachRead(std::function<void()> hook) { beforeEachRead = std::move(hook); }

void takeOverStandardInput() { std::cin.rdbuf(&console); }

bool inputIsWaiting() {
  if (std::cin.rdbuf() != &console) {
    return std::cin.rdbuf()->in_avail() > 0;
  }
  if (!console.holdsWholeLine()) {
    console.takeWaiting();
  }
  return console.holdsWholeLine();
}

int inputFailure() { return console.failure(); }

bool inputCutShort() { return interrupted || std::cin.fail(); }
