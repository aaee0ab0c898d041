#include "app/interruption.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

const int kInterruptions[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};

volatile std::sig_atomic_t caughtSignal = 0;
// Opened beforehand, so that the handler only has to put it in place.
int closedConsole = -1;

sigset_t interruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterruptions) {
    sigaddset(&set, signal);
  }
  return set;
}

// Only async-signal-safe calls: dup2, and errno kept for the code interrupted.
extern "C" void onInterruption(int signal) {
  int savedErrno = errno;
  if (caughtSignal == 0) {
    caughtSignal = signal;
  }
  // Reads now meet the end of input and writes go nowhere.
  if (closedConsole >= 0) {
    ::dup2(closedConsole, STDIN_FILENO);
    ::dup2(closedConsole, STDOUT_FILENO);
  }
  errno = savedErrno;
}

}  // namespace

void catchInterruptions() {
  closedConsole = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  struct sigaction action = {};
  action.sa_handler = onInterruption;
  action.sa_mask = interruptionSet();
  // Without SA_RESTART, a read that waits at a terminal or a pipe returns at once.
  action.sa_flags = 0;
  for (int signal : kInterruptions) {
    struct sigaction previous = {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
}

int interruption() { return caughtSignal; }

void holdInterruptions() {
  sigset_t set = interruptionSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void releaseInterruptions() {
  sigset_t set = interruptionSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void letFileSizeLimitFail() { ::signal(SIGXFSZ, SIG_IGN); }

void endBySignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // Not reached: the signal's default action ends the process.
  ::_exit(128 + signal);
}
