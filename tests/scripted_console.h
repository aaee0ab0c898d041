#ifndef HABITATS_TESTS_SCRIPTED_CONSOLE_H_
#define HABITATS_TESTS_SCRIPTED_CONSOLE_H_

#include <sstream>
#include <string>

#include "console/console.h"

// The streams of a ScriptedConsole, a base of it so that they are built
// before the console that uses them.
struct ScriptedStreams {
  explicit ScriptedStreams(const std::string& input) : input(input) {}
  std::istringstream input;
  std::ostringstream output;
  std::ostringstream errorOutput;
};

// A console that reads `input` and writes into strings, at a terminal or
// not, as `terminals` says.
class ScriptedConsole : private ScriptedStreams, public Console {
 public:
  explicit ScriptedConsole(const std::string& input, ConsoleTerminals terminals = {});

  std::string output() const { return ScriptedStreams::output.str(); }
  std::string errors() const { return errorOutput.str(); }
  // What of the input no reader has consumed yet.
  std::string unread();
};

#endif  // HABITATS_TESTS_SCRIPTED_CONSOLE_H_
