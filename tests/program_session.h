#ifndef HABITATS_TESTS_PROGRAM_SESSION_H_
#define HABITATS_TESTS_PROGRAM_SESSION_H_

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The real program, run as a child process in `folder`: its standard input,
// output and error on three pipes, or all three on a new pseudo-terminal, as
// at a user's terminal. Every wait is bounded, so a program that hangs fails
// the test instead of stopping the suite.
class ProgramSession {
 public:
  enum Console { kPipes, kTerminal };

  // `beforeExec` runs in the child, just before the program starts.
  ProgramSession(const std::filesystem::path& folder, Console console,
                 const std::vector<std::string>& arguments = {},
                 const std::function<void()>& beforeExec = {});
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // Sends `text` to the program's standard input: through the pipe, or typed
  // at the terminal, where "\x03" is Ctrl-C.
  void type(const std::string& text);

  // Closes the input pipe; at a terminal, hangs the terminal up.
  void closeInput();

  // Stops reading the output pipe, as a reader that has gone.
  void closeOutput();

  // Reads output until it holds `text` after everything read by earlier
  // waits; a failure that quotes what came instead if it does not come in
  // time.
  testing::AssertionResult waitForOutput(const std::string& text);

  // The same for standard error, with pipes.
  testing::AssertionResult waitForErrors(const std::string& text);

  void sendSignal(int signal);

  // Stops the program with SIGSTOP and waits until it is stopped; false if
  // it ended first (its status is then kept for wait()).
  bool stop();

  // Lets a stopped program go on.
  void resume();

  // The terminal's settings, read on its master side, which stays open
  // after the program has ended until the input is closed; false with pipes.
  bool terminalSettings(termios& settings) const;

  // Gives the terminal `columns` and `rows`, which sends SIGWINCH to the
  // program; false with pipes.
  bool resizeTerminal(unsigned short columns, unsigned short rows);

  // The program's process id.
  pid_t processId() const { return pid; }

  // Waits for the program to end, reading its output meanwhile, and returns
  // its wait status; -1 if it did not end in time (it is then killed).
  int wait();

  // All that the program wrote so far: its standard output, or everything
  // that appeared on the terminal.
  const std::string& output() const { return out; }
  const std::string& errors() const { return err; }

 private:
  bool readUntil(const std::function<bool()>& done);
  testing::AssertionResult waitFor(const std::string& text, const std::string& stream, size_t& seen,
                                   const char* name);
  void readAvailable(int timeoutMs);

  pid_t pid = -1;
  int inputFd = -1;   // the pipe's write end, or the terminal's master side
  int outputFd = -1;  // the pipe's read end, or the same master side
  int errorFd = -1;
  int terminalFd = -1;  // the master side, kept after the program has gone
  std::string out;
  std::string err;
  size_t outSeen = 0;
  size_t errSeen = 0;
  int status = -1;
  bool killedAtTimeOut = false;
};

// The outcome of a whole run of the program with pipes.
struct ProgramRun {
  int status;
  std::string output;
  std::string errors;
};

// Runs the program in `folder` on `input` to its end.
ProgramRun runProgram(const std::filesystem::path& folder, const std::string& input,
                      const std::vector<std::string>& arguments = {});

// How a process with wait status `status` ended: "exit CODE" or "signal NUMBER";
// "no end" for -1.
std::string endOf(int status);
std::string exitedWith(int code);
std::string killedBy(int signal);

#endif  // HABITATS_TESTS_PROGRAM_SESSION_H_
