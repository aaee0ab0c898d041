#ifndef HABITATS_APP_INTERRUPTION_H_
#define HABITATS_APP_INTERRUPTION_H_

// SIGINT, SIGHUP, SIGTERM and SIGPIPE end a run the orderly way, as "0 - Exit"
// does: the signal closes the console, so that no read waits for input and
// nothing more is written, and the program saves, releases every home and
// then ends by that same signal.

// Catches the four signals, except any that was ignored when the program
// started, which stays ignored.
void catchInterruptions();

// The signal that interrupted the run, or 0 while none has.
int interruption();

// Holds the four signals back, so that none can cut the save short, until
// releaseInterruptions lets them in.
void holdInterruptions();
void releaseInterruptions();

// Ignores SIGXFSZ, so that a write beyond the file size limit fails with
// EFBIG, as a failed save, instead of killing the process.
void letFileSizeLimitFail();

#ifdef _WIN32
// Brackets a read of standard input, which an interruption then cancels;
// false, and no read to start, when one has come already.
bool startInterruptibleRead();
void endInterruptibleRead();
#endif

// Ends the process by `signal`, as it would have ended uncaught; on Windows,
// with the status of a process that a console event ended.
[[noreturn]] void endBySignal(int signal);

#endif  // HABITATS_APP_INTERRUPTION_H_
