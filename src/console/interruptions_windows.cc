#include "console/interruptions.h"

#include <windows.h>

#include <csignal>

// Windows has no signals for these: the console calls a handler, on a thread
// of its own, for Ctrl-C, Ctrl-Break, the console window closed, the user
// logging off and the system shutting down. Each ends the run as a signal
// does elsewhere: Ctrl-C and Ctrl-Break as SIGINT, the others as SIGTERM.

namespace {

void (*interruptionHandler)(int) = nullptr;

BOOL WINAPI onControlEvent(DWORD event) {
  bool key = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  interruptionHandler(key ? SIGINT : SIGTERM);
  if (key) {
    return TRUE;
  }
  // For the others, Windows ends the process as soon as the handler returns:
  // it waits here while the main thread saves and ends the run itself.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catchInterruptionSignals(void (*handler)(int)) {
  interruptionHandler = handler;
  // A Ctrl-C that the program's parent ignored stays ignored: Windows then
  // calls no handler for it.
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

// The handler only notes the event and cuts reads short, which cannot harm
// a save under way; a close, log-off or shut-down waits in it for the save.
void holdInterruptionSignals() {}
void releaseInterruptionSignals() {}

bool readerHasGone(int /*signal*/) { return false; }

void endBySignal(int /*signal*/) {
  // The status with which Windows ends a process that a console event ends.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}
