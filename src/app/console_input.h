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

// Whether a read of standard input would return at once, as far as can be
// told without reading: input already buffered, or waiting in a pipe.
bool inputIsWaiting();

#endif  // HABITATS_APP_CONSOLE_INPUT_H_
