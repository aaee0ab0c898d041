#include "program_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

// Long enough for the sanitizer build on a loaded machine.
constexpr auto kPatience = std::chrono::seconds(30);

// A program that has written nothing for this long is waiting, not working:
// the few tests' registers load and save in well under a second.
constexpr auto kQuiet = std::chrono::seconds(4);

// `text` with its control bytes escaped, so that a failure's message cannot
// steer the terminal, and cut to its last 400 bytes.
std::string visible(std::string_view text) {
  constexpr size_t kShown = 400;
  std::string shown = text.size() > kShown ? "..." : "";
  for (unsigned char byte : text.substr(text.size() > kShown ? text.size() - kShown : 0)) {
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

// Runs in the forked child and does not return. A failure ends in _exit, which skips the exit
// handlers and the unflushed buffers copied from the test process.
[[noreturn]] void startProgram(const std::filesystem::path& folder,
                               const std::vector<std::string>& arguments,
                               const std::function<void()>& beforeExec) {
  std::vector<char*> argv;
  std::string program = HABITATS_PROGRAM;
  argv.push_back(program.data());
  // execv takes pointers to writable characters, so the arguments are copied; the copies must live
  // until the exec.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  if (::chdir(folder.c_str()) != 0) {
    ::_exit(127);
  }
  // The test process may have been started with signals ignored or blocked.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGINT, SIGHUP, SIGTERM, SIGPIPE, SIGQUIT}) {
    ::signal(signal, SIG_DFL);
  }
  // This comes after the reset of the signals, so a signal that the hook ignores or blocks stays
  // so in the program: both survive an exec.
  if (beforeExec) {
    beforeExec();
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

void makePipe(int fds[2]) {
  // Close-on-exec keeps the test's ends out of the program. With a copy of its own input's write
  // end, it would never see the end of its input. The copies that dup2 makes stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
}

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    // With -1 stored, a second call does nothing and poll skips the entry.
    fd = -1;
  }
}

}  // namespace

ProgramSession::ProgramSession(const std::filesystem::path& folder, Console console,
                               const std::vector<std::string>& arguments,
                               const std::function<void()>& beforeExec) {
  if (console == kTerminal) {
    int master = -1;
    // The child gets the new terminal as its controlling terminal and as all three standard
    // streams, which is what makes a typed Ctrl-C arrive as a signal.
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      startProgram(folder, arguments, beforeExec);
    }
    if (pid < 0) {
      throw std::runtime_error("forkpty failed");
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    inputFd = master;
    outputFd = master;
    terminalFd = master;
    return;
  }
  int in[2];
  int outPipe[2];
  int errPipe[2];
  makePipe(in);
  makePipe(outPipe);
  makePipe(errPipe);
  pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    startProgram(folder, arguments, beforeExec);
  }
  ::close(in[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The child's ends are closed here by now; otherwise the output pipes would never come to their
  // end.
  inputFd = in[1];
  outputFd = outPipe[0];
  errorFd = errPipe[0];
}

ProgramSession::~ProgramSession() {
  // A program killed at a time-out is reaped already, and its process id
  // may be another's by now.
  if (status == -1 && pid > 0 && !killedAtTimeOut) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (terminalFd >= 0) {
    closeFd(terminalFd);
  } else {
    closeFd(inputFd);
    closeFd(outputFd);
  }
  closeFd(errorFd);
}

void ProgramSession::type(const std::string& text) {
  // A reader that has gone must fail this write, not kill the test; a
  // program that has ended before reading is no failure of the typing, and
  // what it did is for the test to check.
  ::signal(SIGPIPE, SIG_IGN);
  if (inputFd >= 0 && ::write(inputFd, text.data(), text.size()) < 0 && errno != EPIPE) {
    throw std::runtime_error("cannot write to the program");
  }
}

void ProgramSession::closeInput() {
  if (terminalFd >= 0) {
    // These are copies of terminalFd, so they are only forgotten, and the descriptor is closed
    // once.
    inputFd = -1;
    outputFd = -1;
    closeFd(terminalFd);
    return;
  }
  closeFd(inputFd);
}

void ProgramSession::closeOutput() {
  if (terminalFd >= 0) {
    // One descriptor serves both directions, so the output cannot go alone.
    closeInput();
    return;
  }
  closeFd(outputFd);
}

// Waits once, for at most `timeoutMs`, and takes up to 4096 bytes from each stream that is ready;
// callers repeat it.
void ProgramSession::readAvailable(int timeoutMs) {
  pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs) <= 0) {
    return;
  }
  char buffer[4096];
  std::string* targets[2] = {&out, &err};
  int* owners[2] = {&outputFd, &errorFd};
  for (int i = 0; i < 2; ++i) {
    // A hang-up also sets revents, without POLLIN, and must reach the read below to be noticed as
    // the end.
    if (fds[i].revents == 0) {
      continue;
    }
    ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
    if (count > 0) {
      targets[i]->append(buffer, static_cast<size_t>(count));
      continue;
    }
    // The end of a pipe, or EIO from a terminal's master side once the
    // program has gone; the master, which is also the input, stays open for
    // its settings.
    if (*owners[i] == terminalFd) {
      inputFd = -1;
      outputFd = -1;
      continue;
    }
    closeFd(*owners[i]);
  }
}

bool ProgramSession::readUntil(const std::function<bool()>& done) {
  auto now = std::chrono::steady_clock::now();
  auto deadline = now + kPatience;
  auto lastNews = now;
  size_t readSoFar = out.size() + err.size();
  while (!done()) {
    now = std::chrono::steady_clock::now();
    if (now > deadline || now - lastNews > kQuiet || (outputFd < 0 && errorFd < 0)) {
      return done();
    }
    readAvailable(20);
    if (out.size() + err.size() != readSoFar) {
      readSoFar = out.size() + err.size();
      lastNews = std::chrono::steady_clock::now();
    }
  }
  return true;
}

testing::AssertionResult ProgramSession::waitFor(const std::string& text, const std::string& stream,
                                                 size_t& seen, const char* name) {
  if (!readUntil([&] { return stream.find(text, seen) != std::string::npos; })) {
    return testing::AssertionFailure()
           << "no \"" << visible(text) << "\" on " << name << "; after the last wait it showed \""
           << visible(std::string_view(stream).substr(seen)) << "\""
           << (outputFd < 0 && errorFd < 0 ? " and ended" : "");
  }
  seen = stream.find(text, seen) + text.size();
  return testing::AssertionSuccess();
}

testing::AssertionResult ProgramSession::waitForOutput(const std::string& text) {
  return waitFor(text, out, outSeen, "the output");
}

testing::AssertionResult ProgramSession::waitForErrors(const std::string& text) {
  return waitFor(text, err, errSeen, "standard error");
}

bool ProgramSession::terminalSettings(termios& settings) const {
  return terminalFd >= 0 && ::tcgetattr(terminalFd, &settings) == 0;
}

bool ProgramSession::resizeTerminal(unsigned short columns, unsigned short rows) {
  winsize size = {};
  size.ws_col = columns;
  size.ws_row = rows;
  return terminalFd >= 0 && ::ioctl(terminalFd, TIOCSWINSZ, &size) == 0;
}

void ProgramSession::sendSignal(int signal) { ::kill(pid, signal); }

bool ProgramSession::stop() {
  ::kill(pid, SIGSTOP);
  int waitStatus = 0;
  if (::waitpid(pid, &waitStatus, WUNTRACED) != pid) {
    return false;
  }
  if (WIFSTOPPED(waitStatus)) {
    return true;
  }
  status = waitStatus;
  return false;
}

void ProgramSession::resume() { ::kill(pid, SIGCONT); }

int ProgramSession::wait() {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (status == -1 && !killedAtTimeOut) {
    int waitStatus = 0;
    if (::waitpid(pid, &waitStatus, WNOHANG) == pid) {
      status = waitStatus;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      killedAtTimeOut = true;
      return -1;
    }
    if (outputFd >= 0 || errorFd >= 0) {
      readAvailable(10);
    } else {
      ::usleep(10000);
    }
  }
  // What the program wrote just before it ended.
  while (outputFd >= 0 || errorFd >= 0) {
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    if (::poll(fds, 2, 0) <= 0) {
      break;
    }
    readAvailable(0);
  }
  return status;
}

ProgramRun runProgram(const std::filesystem::path& folder, const std::string& input,
                      const std::vector<std::string>& arguments) {
  ProgramSession session(folder, ProgramSession::kPipes, arguments);
  session.type(input);
  // A program that reads to the end of its input would otherwise not finish.
  session.closeInput();
  int status = session.wait();
  return {status, session.output(), session.errors()};
}

std::string endOf(int status) {
  if (status == -1) {
    return "no end";
  }
  // The exit code has a meaning only for a process that no signal ended. On Linux, status 256
  // gives "exit 1" and status 9 gives "signal 9".
  if (WIFSIGNALED(status)) {
    return killedBy(WTERMSIG(status));
  }
  return exitedWith(WEXITSTATUS(status));
}

std::string exitedWith(int code) { return "exit " + std::to_string(code); }

std::string killedBy(int signal) { return "signal " + std::to_string(signal); }
