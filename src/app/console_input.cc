#include "app/console_input.h"

#include <iostream>
#include <utility>

#include "model/field_text.h"

int32_t readInt(std::string prompt) { return parseInt(readLine(std::move(prompt))); }

double readDouble(std::string prompt) { return parseDouble(readLine(std::move(prompt))); }

std::string readLine(std::string prompt) {
  std::cout << prompt << std::flush;
  std::string inputString;
  std::getline(std::cin, inputString);
  return inputString;
}
