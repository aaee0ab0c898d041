#include "console/console.h"

#include <cerrno>
#include <istream>
#include <ostream>
#include <utility>

#include "model/field_text.h"

Console::Console(std::istream& in, std::ostream& out, std::ostream& err, ConsoleTerminals terminals)
    : in(in), out(out), err(err), terminals(terminals) {}

Console::~Console() = default;

int32_t Console::readInt(std::string prompt) { return parseInt(readLine(std::move(prompt))); }

double Console::readDouble(std::string prompt) { return parseDouble(readLine(std::move(prompt))); }

std::string Console::readLine(std::string prompt) {
  if (interruption() != 0) {
    return cutShortRead();
  }
  if (inputCutShort()) {
    return "";
  }
  doBeforeWaiting();
  std::string inputString;
  bool answered = promptAndRead(prompt, inputString);
  // A line that comes in after the signal, even one already buffered, is
  // not the user's answer any more.
  if (interruption() != 0) {
    return cutShortRead();
  }
  if (!answered) {
    inputEnded = true;
    if (outputIsTerminal()) {
      writeLines({""});
    }
    return "";
  }
  // A CR LF line end, as from a file made on another system.
  if (inputString.ends_with('\r')) {
    inputString.pop_back();
  }
  return inputString;
}

bool Console::inputCutShort() const { return cutShortByInterruption || inputEnded; }

void Console::setBeforeWaiting(BeforeWaiting* work) { beforeWaiting = work; }

void Console::writeLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) {
    out << line << std::endl;
  }
  noteOutputFailure();
}

void Console::writeText(std::string_view text) {
  out << text << std::flush;
  noteOutputFailure();
}

void Console::writeError(std::string_view line) { err << line << std::endl; }

bool Console::inputIsWaiting() { return in.rdbuf()->in_avail() > 0; }

int Console::inputFailure() const { return 0; }

void Console::catchInterruptions() {}

void Console::holdInterruptions() {}

void Console::releaseInterruptions() {}

void Console::interrupt(int signal) noexcept {
  if (interruptedBy == 0) {
    interruptedBy = signal;
  }
}

void Console::noteClosedOutput() { firstOutputFailure = EBADF; }

bool Console::promptAndRead(std::string_view prompt, std::string& line) {
  writeText(prompt);
  // A failed read, such as that of a terminal hung up, ends the input as
  // its end does.
  try {
    return static_cast<bool>(std::getline(in, line));
  } catch (const std::ios_base::failure&) {
    return false;
  }
}

void Console::noteOutputFailure() {
  if (firstOutputFailure == 0 && out.bad()) {
    firstOutputFailure = errno != 0 ? errno : EIO;
  }
}

// Set once a signal has cut a read short.
std::string Console::cutShortRead() {
  cutShortByInterruption = true;
  return "";
}

// Every home added is made durable before the program may wait for the
// user; while more input is waiting already, as from a script, the work
// waits too, so that many homes share it.
void Console::doBeforeWaiting() {
  if (beforeWaiting != nullptr && beforeWaiting->due() && !inputIsWaiting()) {
    beforeWaiting->doBeforeWaiting();
  }
}
