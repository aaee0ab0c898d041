#ifndef HABITATS_APP_WINDOWS_CONSOLE_H_
#define HABITATS_APP_WINDOWS_CONSOLE_H_

#include <cstddef>

// The standard streams on Windows, where a console is not a byte stream: it
// is read and written in UTF-16, while the program keeps its text as the
// UTF-8 bytes typed. Files and pipes are read byte for byte, so that no byte,
// not even Ctrl-Z, ends a piped script early.

enum class StandardStream { kInput, kOutput, kErrors };

// Whether `stream` is a console; the C runtime's isatty is true for NUL too.
bool isConsole(StandardStream stream);

// Whether the descriptor `fd` of the C runtime is closed.
bool isClosedDescriptor(int fd);

// Has std::cout write to the console as UTF-16, when standard output is one,
// so that the console shows the UTF-8 text that the program holds.
void writeConsoleAsUtf8();

// Reads up to `most` bytes of standard input into `into`: a console's line
// as UTF-8, a file's or a pipe's bytes as they are. 0 at the end of input,
// for an interruption, or where there is no standard input; -1 with errno
// set on failure.
long readStandardInput(char* into, size_t most);

// How many bytes of standard input a read would return at once.
size_t bytesWaitingOnStandardInput();

#endif  // HABITATS_APP_WINDOWS_CONSOLE_H_
