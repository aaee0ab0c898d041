#include "app/console_input.h"

#include <poll.h>
#include <unistd.h>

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

void (*beforeWaiting)() = nullptr;

// Whether a read of standard input would return at once: a line, or its
// end, is there already.
bool inputIsWaiting() {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0;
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
  std::cout << prompt << std::flush;
  noteOutputFailure();
  if (beforeWaiting != nullptr && !inputIsWaiting()) {
    beforeWaiting();
  }
  std::string inputString;
  bool answered = static_cast<bool>(std::getline(std::cin, inputString));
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
  inputString.resize(withoutCarriageReturn(inputString).size());
  return inputString;
}

void callBeforeWaiting(void (*hook)()) { beforeWaiting = hook; }

bool inputCutShort() { return interrupted || std::cin.fail(); }
