#ifndef HABITATS_TESTS_SCRIPTED_CONSOLE_H_
#define HABITATS_TESTS_SCRIPTED_CONSOLE_H_

#include <sstream>
#include <streambuf>
#include <string>

// While alive, std::cin reads `input` and std::cout writes into output().
class ScriptedConsole {
 public:
  explicit ScriptedConsole(const std::string& input);
  ~ScriptedConsole();
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  std::string output() const { return out.str(); }
  // What of the input no reader has consumed yet.
  std::string unread();

 private:
  std::istringstream in;
  std::ostringstream out;
  std::streambuf* savedIn;
  std::streambuf* savedOut;
};

#endif  // HABITATS_TESTS_SCRIPTED_CONSOLE_H_
