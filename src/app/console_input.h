#ifndef HABITATS_APP_CONSOLE_INPUT_H_
#define HABITATS_APP_CONSOLE_INPUT_H_

#include <cstdint>
#include <functional>
#include <string>

// Each reader writes its prompt to standard output, flushes it, and reads one
// whole line from standard input, without its line end: a line feed, or a
// carriage return and a line feed.

// The integer at the start of the line: 0 when there is none, the nearest
// limit when it is out of range. The rest of the line is dropped.
int32_t readInt(std::string prompt);

// The real number at the start of the line, read the same way.
double readDouble(std::string prompt);

// The line itself.
std::string readLine(std::string prompt);

// True once an interruption or the end of input has cut a read short; that
// read, and every read after it, gives an empty line, and those after it
// write no prompt and never wait. At a terminal, the end of input ends the
// prompt's line, so that what comes after the program starts on a line of
// its own.
bool inputCutShort();

// Has every reader call `hook` before it writes its prompt and reads.
void callBeforeEachRead(std::function<void()> hook);

// Reads standard input through the program's own buffer from now on, so
// that whether a whole line waits, and why a read failed, can be told.
void takeOverStandardInput();

// Reads the answers with line editing from now on, where standard input and
// output are terminals of a UTF-8 character set and libedit was built in.
void startLineEditing();

// Whether a whole line of input is waiting, so that a read would return at
// once: buffered already, or waiting in a pipe. A partial line is not.
bool inputIsWaiting();

// The errno of a read of standard input that failed, which ended the input
// as its end does; 0 when none has.
int inputFailure();

#endif  // HABITATS_APP_CONSOLE_INPUT_H_
