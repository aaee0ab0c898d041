/*
 * One list of signals decides which get the handler, which are masked while it runs and which are
 * blocked and later unblocked, so an added signal joins all three.
 */
#include "console/interruptions.h"

#include <unistd.h>

#include <csignal>

namespace {

const int kInterruptions[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};

sigset_t interruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterruptions) {
    sigaddset(&set, signal);
  }
  return set;
}

}  // namespace

void catchInterruptionSignals(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = interruptionSet();
  // Without SA_RESTART, a read that waits at a terminal or a pipe returns at once.
  action.sa_flags = 0;
  for (int signal : kInterruptions) {
    struct sigaction previous = {};
    // This call only queries: a signal found ignored, as SIGHUP is under nohup, is skipped.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
}

// A signal that comes meanwhile stays pending, and repeats of it merge into one.
void holdInterruptionSignals() {
  sigset_t set = interruptionSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void releaseInterruptionSignals() {
  sigset_t set = interruptionSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool readerHasGone(int signal) { return signal == SIGPIPE; }

void endBySignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  // Unblocked only after the default action is back, since a pending signal is delivered here;
  // still blocked, raise would not end the process.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // Not reached: the signal's default action ends the process.
  ::_exit(128 + signal);
}
