#include "app/interruption.h"

#include <windows.h>

#include <atomic>
#include <csignal>

// Windows has no signals for these: the console calls a handler, on a thread
// of its own, for Ctrl-C, Ctrl-Break, the console window closed, the user
// logging off and the system shutting down. Each ends the run as the
// matching signal does elsewhere: Ctrl-C and Ctrl-Break as SIGINT, the
// others as SIGTERM.

namespace {

std::atomic<int> caughtSignal = 0;
// Whether the main thread is in a read of standard input, or about to start
// one, which the handler must then cut short.
std::atomic<bool> reading = false;
HANDLE mainThread = nullptr;

int signalOf(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
}

// The C runtime holds a descriptor's lock while it reads, so standard input
// cannot be swapped under the read, as a signal handler does elsewhere: the
// read is cancelled instead, again until the main thread has left it, since
// a cancel that comes just before the read starts is lost.
BOOL WINAPI onControlEvent(DWORD event) {
  int none = 0;
  caughtSignal.compare_exchange_strong(none, signalOf(event));
  while (reading) {
    CancelSynchronousIo(mainThread);
    Sleep(1);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    return TRUE;
  }
  // For the others, Windows ends the process as soon as the handler returns:
  // it waits here while the main thread saves and ends the run itself.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catchInterruptions() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  // A Ctrl-C that the parent had ignored stays ignored: Windows then calls
  // no handler for it.
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

int interruption() { return caughtSignal; }

bool startInterruptibleRead() {
  reading = true;
  if (caughtSignal != 0) {
    reading = false;
    return false;
  }
  return true;
}

void endInterruptibleRead() { reading = false; }

// The handler only sets a flag and cuts reads short, which cannot harm a save
// under way; a close, log-off or shut-down waits in it for the save's end.
void holdInterruptions() {}
void releaseInterruptions() {}

// A write beyond a size limit simply fails here.
void letFileSizeLimitFail() {}

void endBySignal(int /*signal*/) {
  // The status with which Windows ends a process that a console event ends.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}
