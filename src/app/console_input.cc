#include "app/console_input.h"

#include <iostream>
#include <utility>

#include "app/console_output.h"
#include "app/interruption.h"
#include "model/field_text.h"

namespace {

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

bool inputIsWaiting() {
  // The characters buffered, or else those that the system says are waiting.
  return std::cin.rdbuf()->in_avail() > 0;
}

bool inputCutShort() { return interrupted || std::cin.fail(); }
