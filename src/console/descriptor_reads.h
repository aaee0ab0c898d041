#ifndef HABITATS_CONSOLE_DESCRIPTOR_READS_H_
#define HABITATS_CONSOLE_DESCRIPTOR_READS_H_

#include <cstddef>

// The system's reads of an input descriptor, one source for each platform.
// On Windows a console is read a line at a time, as UTF-8 from its UTF-16,
// and Ctrl-Z at the start of a line is its end; a file or a pipe is read
// byte for byte, so that no byte, not even Ctrl-Z, ends a script early.

// Reads up to `most` bytes of `fd` into `into`; how many, 0 at the end of
// input. A failed read gives 0 too, with its errno in `failure`.
size_t readDescriptor(int fd, char* into, size_t most, int& failure);

// How many bytes of `fd` a read would return at once, as far as the system
// tells.
size_t bytesWaiting(int fd);

#ifdef _WIN32
// Cuts every read short from now on, the one that waits included: they
// meet the end of input. Safe in a console's control handler, which runs on
// a thread of its own.
void cutReadsShort();
#endif

#endif  // HABITATS_CONSOLE_DESCRIPTOR_READS_H_
