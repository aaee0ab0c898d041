#include "console/terminal_settings.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

int terminalFd = -1;
struct termios found = {};
volatile std::sig_atomic_t lineBeingEdited = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t resized = 0;

sigset_t eventSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGWINCH);
  return set;
}

void catchSignal(int signal, void (*handler)(int), int flags) {
  struct sigaction previous = {};
  if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, nullptr);
}

// Lets `signal` take its default action now, from within its own handler.
void actByDefault(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

// Only async-signal-safe calls in the handlers: tcgetattr, tcsetattr,
// cfgetispeed, cfgetospeed, write, sigaction, sigprocmask and raise, with
// errno kept for the code interrupted.

// The process quits with the terminal as it was found, dumping its core as
// it would have. Between lines it has those settings already, and changing
// them from the background would stop the process instead.
extern "C" void onQuit(int signal) {
  if (lineBeingEdited != 0) {
    echoSignalKey(signal);
    restoreTerminalSettings();
  }
  actByDefault(signal);
}

// The process stops with the terminal as it was found and, back in the
// foreground, takes up the line in the editor's settings again.
extern "C" void onStop(int signal) {
  int savedErrno = errno;
  struct termios editor = {};
  bool wasEditing = lineBeingEdited != 0 && ::tcgetattr(terminalFd, &editor) == 0;
  echoSignalKey(signal);
  if (wasEditing) {
    restoreTerminalSettings();
  }
  actByDefault(signal);
  // Stopped here until SIGCONT.
  catchSignal(signal, onStop, 0);
  if (wasEditing) {
    ::tcsetattr(terminalFd, TCSANOW, &editor);
    resumed = 1;
  }
  errno = savedErrno;
}

extern "C" void onResize(int /*signal*/) { resized = 1; }

bool sameSettings(const struct termios& a, const struct termios& b) {
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) {
      return false;
    }
  }
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

}  // namespace

bool keepTerminalSettings(int fd) {
  // A second editor, as for a question on standard error, finds them kept.
  if (terminalFd >= 0) {
    return true;
  }
  terminalFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (terminalFd < 0 || ::tcgetattr(terminalFd, &found) != 0) {
    return false;
  }
  // Quitting resets the handler and leaves the signal unheld, so that the
  // one raised again ends the process at once.
  catchSignal(SIGQUIT, onQuit, SA_RESETHAND | SA_NODEFER);
  catchSignal(SIGTSTP, onStop, 0);
  catchSignal(SIGWINCH, onResize, 0);
  return true;
}

unsigned char foundEraseCharacter() {
  auto erase = static_cast<unsigned char>(found.c_cc[VERASE]);
  return terminalFd < 0 || erase == _POSIX_VDISABLE ? 0x7f : erase;
}

void restoreTerminalSettings() {
  if (terminalFd >= 0) {
    int savedErrno = errno;
    // Where libedit has put them back already, as after every line that it
    // gives, a look costs less than a change.
    struct termios now = {};
    if (::tcgetattr(terminalFd, &now) != 0 || !sameSettings(now, found)) {
      ::tcsetattr(terminalFd, TCSANOW, &found);
    }
    errno = savedErrno;
  }
}

void echoSignalKey(int signal) {
  int key = signal == SIGINT ? VINTR : signal == SIGQUIT ? VQUIT : signal == SIGTSTP ? VSUSP : -1;
  tcflag_t echoes = ECHO | ECHOCTL;
  if (key < 0 || terminalFd < 0 || (found.c_lflag & echoes) != echoes) {
    return;
  }
  auto c = static_cast<unsigned char>(found.c_cc[key]);
  int savedErrno = errno;
  struct termios now = {};
  bool echoedAlready = ::tcgetattr(terminalFd, &now) != 0 || (now.c_lflag & ECHO) != 0;
  if (!echoedAlready && (c < 0x20 || c == 0x7f)) {
    const char shown[] = {'^', static_cast<char>(c ^ 0x40)};
    // An echo that fails leaves nothing to be done.
    ssize_t written = ::write(terminalFd, shown, sizeof shown);
    static_cast<void>(written);
  }
  errno = savedErrno;
}

void noteLineEditing(bool editing) { lineBeingEdited = editing ? 1 : 0; }

TerminalEvent waitForTerminal(int fd) {
  // The events are held back while they are looked at, and let in only
  // during the wait, so that none comes unseen just before it.
  sigset_t events = eventSignals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &events, &before);
  sigset_t during = before;
  sigdelset(&during, SIGTSTP);
  sigdelset(&during, SIGWINCH);
  TerminalEvent event = TerminalEvent::kInput;
  for (;;) {
    if (resumed != 0) {
      resumed = 0;
      event = TerminalEvent::kResumed;
      break;
    }
    if (resized != 0) {
      resized = 0;
      event = TerminalEvent::kResized;
      break;
    }
    pollfd input = {fd, POLLIN, 0};
    if (::ppoll(&input, 1, nullptr, &during) >= 0 || errno != EINTR) {
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return event;
}
