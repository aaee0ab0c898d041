#ifndef HABITATS_APP_COMMAND_LINE_H_
#define HABITATS_APP_COMMAND_LINE_H_

#include <optional>

// Answers "--help" and "--version" on standard output and rejects any other
// argument on standard error. Returns the exit status when the arguments end
// the run there; nothing when there are none, and the menu runs.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

#endif  // HABITATS_APP_COMMAND_LINE_H_
