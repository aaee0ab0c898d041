#ifndef HABITATS_APP_COMMAND_LINE_H_
#define HABITATS_APP_COMMAND_LINE_H_

#include <optional>

#include "console/console.h"

// Answers "-h" or "--help", and "--version", whichever comes first, on the
// console's output; "--" ends the options. Any other argument is refused on
// its error stream before anything is answered: the program takes no
// operand. Returns the exit status when the arguments end the run; nothing
// when the menu runs.
std::optional<int> answerCommandLine(Console& console, int argc, const char* const* argv);

#endif  // HABITATS_APP_COMMAND_LINE_H_
