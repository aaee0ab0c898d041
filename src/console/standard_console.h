#ifndef HABITATS_CONSOLE_STANDARD_CONSOLE_H_
#define HABITATS_CONSOLE_STANDARD_CONSOLE_H_

#include "console/console.h"

// The process's own console: standard input, read through the program's
// own buffer, standard output and error, the terminals that they are, and
// the signals that interrupt a run, which put /dev/null on standard input
// and output. Make it first, before any file is opened: it opens /dev/null
// on each standard descriptor that is closed, so that no file that the
// program opens later takes its place. Call it once: it lives until the
// process ends.
Console& openStandardConsole();

#endif  // HABITATS_CONSOLE_STANDARD_CONSOLE_H_
