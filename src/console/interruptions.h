#ifndef HABITATS_CONSOLE_INTERRUPTIONS_H_
#define HABITATS_CONSOLE_INTERRUPTIONS_H_

// SIGINT, SIGHUP, SIGTERM and SIGPIPE end a run the orderly way, as "0 - Exit"
// does: the signal closes the console, so that no read waits for input and
// nothing more is written, and the program saves, releases every home and
// then ends by that same signal. These are the process's signal settings;
// what a caught signal does is the console's (see standard_console.h).

// Has `handler` catch the four signals, each holding the others back while
// it runs, except any that was ignored when the program started, which
// stays ignored. A read that waits is not restarted after the handler.
void catchInterruptionSignals(void (*handler)(int));

// Holds the four signals back, so that none can cut the save short, until
// releaseInterruptionSignals lets them in.
void holdInterruptionSignals();
void releaseInterruptionSignals();

// Whether `signal` says that the reader of standard output has gone, which
// no user asked for (SIGPIPE; never on Windows, which sends no such signal).
bool readerHasGone(int signal);

// Ends the process by `signal`, as it would have ended uncaught; on Windows,
// where a console's events stand for the signals, with the status of a
// process that one of them ended, STATUS_CONTROL_C_EXIT.
[[noreturn]] void endBySignal(int signal);

#endif  // HABITATS_CONSOLE_INTERRUPTIONS_H_
