#include "scripted_console.h"

#include <iostream>
#include <iterator>

ScriptedConsole::ScriptedConsole(const std::string& input)
    : in(input), savedIn(std::cin.rdbuf(in.rdbuf())), savedOut(std::cout.rdbuf(out.rdbuf())) {
  std::cin.clear();
}

ScriptedConsole::~ScriptedConsole() {
  std::cin.rdbuf(savedIn);
  std::cout.rdbuf(savedOut);
  std::cin.clear();
}

std::string ScriptedConsole::unread() {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
