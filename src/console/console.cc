#include "console/console.h"

#include <cerrno>
#include <istream>
#include <ostream>
#include <streambuf>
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
    if (outputIsTerminal() && !outputAtLineStart()) {
      writeLines({""});
    }
    return "";
  }
  // A CR LF line end, as from a file made on another system, and any CR
  // more before it: a text that ended in one would come back without it
  // at the next start, as the load reads CR LF line ends too.
  while (inputString.ends_with('\r')) {
    inputString.pop_back();
  }
  return inputString;
}

std::optional<std::string> Console::askOnError(std::string_view question) {
  if (interruption() != 0) {
    return std::nullopt;
  }
  err << question << std::flush;
  in.clear();
  std::string answer;
  bool answered = false;
  try {
    answered = static_cast<bool>(std::getline(in, answer));
  } catch (const std::ios_base::failure&) {
    answered = false;
  }
  if (!answered || interruption() != 0) {
    return std::nullopt;
  }
  if (answer.ends_with('\r')) {
    answer.pop_back();
  }
  return answer;
}

bool Console::inputCutShort() const { return cutShortByInterruption || inputEnded; }

void Console::setBeforeWaiting(BeforeWaiting* work) { beforeWaiting = work; }

void Console::writeLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) {
    writeOutput(line, true);
  }
  noteOutputFailure();
}

void Console::writeText(std::string_view text) {
  writeOutput(text, false);
  noteOutputFailure();
}

void Console::writeError(std::string_view line) { err << line << std::endl; }

bool Console::inputIsWaiting() { return in.rdbuf()->in_avail() > 0; }

bool Console::outputAtLineStart() { return false; }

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

// Straight into the stream's buffer, which the listing of a large register
// feels: the bytes and the flushes of `out << text << std::endl`, without
// its formatting. A failed write leaves the stream bad, as `<<` does, and
// nothing is written to it after that.
void Console::writeOutput(std::string_view text, bool endLine) {
  if (!out.good()) {
    return;
  }
  std::streambuf& buffer = *out.rdbuf();
  auto size = static_cast<std::streamsize>(text.size());
  bool written = buffer.sputn(text.data(), size) == size &&
                 (!endLine || buffer.sputc('\n') != std::streambuf::traits_type::eof()) &&
                 buffer.pubsync() != -1;
  if (!written) {
    out.setstate(std::ios::badbit);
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
