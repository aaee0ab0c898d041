#ifndef HABITATS_CONSOLE_CONSOLE_H_
#define HABITATS_CONSOLE_CONSOLE_H_

#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

// Work that must be done before the program may wait for the user, such as
// making the homes added so far durable.
class BeforeWaiting {
 public:
  virtual ~BeforeWaiting() = default;

  // Whether there is work to do.
  virtual bool due() const = 0;

  // Does it; called only when no whole line of input is waiting already.
  virtual void doBeforeWaiting() = 0;
};

// Which of a console's streams are terminals, which obey the control
// characters written to them.
struct ConsoleTerminals {
  bool output = false;
  bool error = false;
  bool input = false;
};

// The run's console: the user's answers, read a line at a time, the
// dialogue written to the output, the run's messages to the error stream,
// and what the run must know at exit: why the input ended early, whether a
// write failed, whether a signal interrupted it. This one reads and writes
// the streams that it is given; the process's own console, over its
// standard descriptors and its signals, is made by openStandardConsole.
class Console {
 public:
  Console(std::istream& in, std::ostream& out, std::ostream& err, ConsoleTerminals terminals = {});
  virtual ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Each reader does the work before waiting, if due, writes its prompt,
  // flushes it, and reads one whole line without its line end: a line feed,
  // and every carriage return just before it.

  // The integer at the start of the line: 0 when there is none, the nearest
  // limit when it is out of range. The rest of the line is dropped.
  int32_t readInt(std::string prompt);

  // The real number at the start of the line, read the same way.
  double readDouble(std::string prompt);

  // The line itself.
  std::string readLine(std::string prompt);

  // Writes `question` to the error stream, flushed, and reads one line, the
  // answer, even after the end of input, which at a terminal is no end of
  // what the user may type; nothing at the end of input, after a failed
  // read, or once a signal has interrupted the run.
  virtual std::optional<std::string> askOnError(std::string_view question);

  // True once an interruption or the end of input has cut a read short; that
  // read, and every read after it, gives an empty line, and those after it
  // write no prompt and never wait. At a terminal, the end of input ends the
  // prompt's line, so that what comes after the program starts on a line of
  // its own.
  bool inputCutShort() const;

  // Has every reader do `work` before it may wait, when due; null for none.
  // `work` must outlive its use here.
  void setBeforeWaiting(BeforeWaiting* work);

  // Writes each of `lines` to the output with a line end, flushed.
  void writeLines(std::initializer_list<std::string_view> lines);

  // Writes `text` to the output as it stands, flushed.
  void writeText(std::string_view text);

  // Writes `line` to the error stream with a line end.
  void writeError(std::string_view line);

  bool inputIsTerminal() const { return terminals.input; }
  bool outputIsTerminal() const { return terminals.output; }
  bool errorIsTerminal() const { return terminals.error; }

  // The errno of the first failed write to the output, or EBADF for one
  // closed at start-up; 0 when every write went through.
  int outputFailure() const { return firstOutputFailure; }

  // Whether a whole line of input is waiting, so that a read would return
  // at once.
  virtual bool inputIsWaiting();

  // Whether the output is a terminal whose cursor stands at the start of a
  // line already, as after Ctrl-Z Enter at a Windows console; false where
  // that cannot be told.
  virtual bool outputAtLineStart();

  // The errno of a read of the input that failed, which ended the input as
  // its end does; 0 when none has.
  virtual int inputFailure() const;

  // From now on, has SIGINT, SIGHUP, SIGTERM and SIGPIPE interrupt this
  // console, where it has a process's signals; a console over streams is
  // interrupted only by interrupt().
  virtual void catchInterruptions();

  // Holds the signals back, so that none cuts the save short, until
  // releaseInterruptions lets them in.
  virtual void holdInterruptions();
  virtual void releaseInterruptions();

  // What a caught signal does to the console: notes `signal`, if it is the
  // first, and cuts every read from then on short. Safe in a signal handler.
  void interrupt(int signal) noexcept;

  // The signal that interrupted the run, or 0 while none has.
  int interruption() const { return interruptedBy; }

 protected:
  // Notes that the output was closed when the program started.
  void noteClosedOutput();

  // Writes `prompt`, flushed, and reads one line into `line`, with its
  // line feed removed; false at the end of input or a failed read.
  virtual bool promptAndRead(std::string_view prompt, std::string& line);

 private:
  // Notes the reason of a write to the output that has just failed; call
  // after each flush, while errno still holds the reason.
  void noteOutputFailure();
  // Writes `text` to the output, then a line feed if `endLine`, flushed.
  void writeOutput(std::string_view text, bool endLine);
  std::string cutShortRead();
  void doBeforeWaiting();

  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  ConsoleTerminals terminals;
  BeforeWaiting* beforeWaiting = nullptr;
  int firstOutputFailure = 0;
  bool inputEnded = false;
  bool cutShortByInterruption = false;
  volatile std::sig_atomic_t interruptedBy = 0;
};

#endif  // HABITATS_CONSOLE_CONSOLE_H_
