// Arbitrary bytes as the console's input: the readers and every kind's
// dialog must never crash or leak.

#include <cstdint>
#include <sstream>
#include <string>

#include "app/listing.h"
#include "console/console.h"
#include "create/kind_dialogs.h"
#include "model/home_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream output;
  std::ostringstream errors;
  Console console(input, output, errors);

  console.readInt("Option: ");
  console.readDouble("Enter radius: ");
  console.readLine("Enter name: ");
  HomeList homes;
  std::span<const KindDialog> kinds = kindDialogs();
  // Each line read as an option picks the next dialog, until the input ends.
  while (input.rdbuf()->in_avail() > 0) {
    auto option = static_cast<uint32_t>(console.readInt("Option: "));
    homes.push_back(kinds[option % kinds.size()].create(console));
  }
  listHomes(console, homes);
  releaseHomes(homes);
  return 0;
}
