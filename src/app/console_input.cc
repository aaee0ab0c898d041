#include "app/console_input.h"

#include <iostream>
#include <utility>

#include "app/interruption.h"
#include "model/field_text.h"

namespace {

bool cutShort = false;

}  // namespace

int32_t readInt(std::string prompt) { return parseInt(readLine(std::move(prompt))); }

double readDouble(std::string prompt) { return parseDouble(readLine(std::move(prompt))); }

std::string readLine(std::string prompt) {
  if (interruption() != 0) {
    cutShort = true;
    return "";
  }
  std::cout << prompt << std::flush;
  std::string inputString;
  std::getline(std::cin, inputString);
  // A line that comes in after the signal, even one already buffered, is
  // not the user's answer any more.
  if (interruption() != 0) {
    cutShort = true;
    return "";
  }
  return inputString;
}

bool inputCutShort() { return cutShort; }
