#ifndef HABITATS_APP_COMMAND_LINE_H_
#define HABITATS_APP_COMMAND_LINE_H_

#include <optional>

#include "console/console.h"

// Answers "--help" and "--version" on the console's output and rejects any
// other argument on its error stream. Returns the exit status when the
// arguments end the run there; nothing when there are none, and the menu
// runs.
std::optional<int> answerCommandLine(Console& console, int argc, const char* const* argv);

#endif  // HABITATS_APP_COMMAND_LINE_H_
