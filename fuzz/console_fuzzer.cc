// Arbitrary bytes as standard input: the readers and the five dialogs must
// never crash or leak, and every dialog must return a home.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "app/console_input.h"
#include "app/listing.h"
#include "create/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream output;
  std::streambuf* savedIn = std::cin.rdbuf(input.rdbuf());
  std::streambuf* savedOut = std::cout.rdbuf(output.rdbuf());
  std::cin.clear();

  readInt("Option: ");
  readDouble("Enter radius: ");
  readLine("Enter name: ");
  HomeList homes;
  Habitat* (*const dialogs[])() = {createKennel, createStable, createAcquarium, createCoop,
                                   createWeb};
  // Each line read as an option picks the next dialog, until the input ends.
  while (input.rdbuf()->in_avail() > 0) {
    int32_t option = readInt("Option: ");
    Habitat* home = dialogs[static_cast<uint32_t>(option) % 5]();
    if (home == nullptr) {
      abort();
    }
    homes.push_back(home);
  }
  listHomes(homes);
  releaseHomes(homes);

  std::cin.rdbuf(savedIn);
  std::cout.rdbuf(savedOut);
  std::cin.clear();
  return 0;
}
