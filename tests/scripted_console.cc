/*
 * Builds a console on string streams and hands back the input left over.
 */
#include "scripted_console.h"

#include <iterator>

ScriptedConsole::ScriptedConsole(const std::string& input, ConsoleTerminals terminals)
    : ScriptedStreams(input),
      Console(ScriptedStreams::input, ScriptedStreams::output, errorOutput, terminals) {}

std::string ScriptedConsole::unread() {
  // This consumes the rest, so a second call gives an empty string.
  return {std::istreambuf_iterator<char>(ScriptedStreams::input), std::istreambuf_iterator<char>()};
}
