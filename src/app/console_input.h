#ifndef HABITATS_APP_CONSOLE_INPUT_H_
#define HABITATS_APP_CONSOLE_INPUT_H_

#include <cstdint>
#include <string>

// Each reader writes its prompt to standard output, flushes it, and reads one
// whole line from standard input; after the end of input every line is empty.

// The integer at the start of the line: 0 when there is none, the nearest
// limit when it is out of range. The rest of the line is dropped.
int32_t readInt(std::string prompt);

// The real number at the start of the line, read the same way.
double readDouble(std::string prompt);

// The line itself, without its line feed.
std::string readLine(std::string prompt);

// True once an interruption has cut a read short; that read, and every read
// after it, gives an empty line without a prompt or a wait.
bool inputCutShort();

#endif  // HABITATS_APP_CONSOLE_INPUT_H_
