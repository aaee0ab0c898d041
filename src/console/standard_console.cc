#include "console/standard_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "console/descriptor_input.h"
#include "console/interruptions.h"
#include "console/line_editor.h"

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Whether standard output was closed.
bool guardStandardDescriptors() {
  bool outputClosed = isClosed(STDOUT_FILENO);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isClosed(fd)) {
      // open gives the lowest free descriptor: this one, as those below it
      // are open by now. Where /dev/null cannot be had, nothing can be done.
      static_cast<void>(::open("/dev/null", O_RDWR));
    }
  }
  return outputClosed;
}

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

  // What the signal handler does: only async-signal-safe steps.
  void closeBySignal(int signal) noexcept;

 protected:
  // At a terminal, through the line editor.
  bool promptAndRead(std::string_view prompt, std::string& line) override;

 private:
  DescriptorInput input{STDIN_FILENO};
  // Looked for at the first read, so that a run that reads nothing, as for
  // --help, leaves the terminal and the locale alone; null where the
  // answers are read as they come.
  std::unique_ptr<LineEditor> lineEditor;
  bool lineEditorLookedFor = false;
  std::streambuf* libraryInput;
  // Opened beforehand, so that the handler only has to put it in place.
  int closedConsole = -1;
};

// A signal handler is given nothing but the signal, so the console that
// catches the signals is reached through this one pointer, set before the
// handler is installed and cleared only once the signals are held back.
StandardConsole* catchingConsole = nullptr;

// Only async-signal-safe calls: a sig_atomic_t set, the echo of the key
// (tcgetattr and write) and dup2, with errno kept for the code interrupted.
extern "C" void onInterruption(int signal) {
  int savedErrno = errno;
  catchingConsole->closeBySignal(signal);
  errno = savedErrno;
}

StandardConsole::StandardConsole(bool outputClosed)
    : Console(std::cin, std::cout, std::cerr,
              {::isatty(STDOUT_FILENO) != 0, ::isatty(STDERR_FILENO) != 0}),
      libraryInput(std::cin.rdbuf(&input)) {
  if (outputClosed) {
    noteClosedOutput();
  }
  // A read that runs out of memory would otherwise look like the end of
  // input, and the run would go on to a save that has no memory either.
  std::cin.exceptions(std::ios::badbit);
}

StandardConsole::~StandardConsole() {
  if (catchingConsole == this) {
    holdInterruptionSignals();
    catchingConsole = nullptr;
    ::close(closedConsole);
  }
  std::cin.exceptions(std::ios::goodbit);
  std::cin.rdbuf(libraryInput);
}

void StandardConsole::catchInterruptions() {
  closedConsole = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  catchingConsole = this;
  catchInterruptionSignals(onInterruption);
}

bool StandardConsole::promptAndRead(std::string_view prompt, std::string& line) {
  if (!lineEditorLookedFor) {
    lineEditorLookedFor = true;
    lineEditor = LineEditor::openAtTerminal(input);
  }
  if (!lineEditor) {
    return Console::promptAndRead(prompt, line);
  }
  // The editor writes the prompt itself, after what was written before it.
  writeText("");
  return lineEditor->readLine(prompt, line);
}

void StandardConsole::closeBySignal(int signal) noexcept {
  interrupt(signal);
  // The terminal does not echo Ctrl-C itself while a line is edited.
  LineEditor::showInterruption(signal);
  // Reads now meet the end of input and writes go nowhere.
  if (closedConsole >= 0) {
    ::dup2(closedConsole, STDIN_FILENO);
    ::dup2(closedConsole, STDOUT_FILENO);
  }
}

}  // namespace

Console& openStandardConsole() {
  bool outputClosed = guardStandardDescriptors();
  // The standard streams keep buffers of their own, apart from C's stdio,
  // which the program does not use.
  std::ios::sync_with_stdio(false);
  // Not on the heap: its input buffer, freed after a large register's
  // homes, would make the allocator consolidate all of their freed blocks
  // at exit, a cost that grows with the register.
  static StandardConsole console(outputClosed);
  return console;
}
