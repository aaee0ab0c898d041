#include "app/command_line.h"

#include <iostream>
#include <string_view>

#include "app/version.h"

namespace {

const char kUsage[] =
    "Usage: habitats [--help | --version]\n"
    "\n"
    "Keeps a register of homes for animals: kennels, stables, acquariums, coops\n"
    "and webs. A menu at the terminal creates homes and lists them. The register\n"
    "is read from save.dat in the working directory at start-up and written back\n"
    "at exit.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "More in the manual: man habitats once installed, or man -l build/habitats.1\n"
    "from the build.\n";

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) {
    return std::nullopt;
  }
  std::string_view argument = argv[1];
  if (argc == 2 && argument == "--help") {
    std::cout << kUsage << std::flush;
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    std::cout << "habitats " << kVersion << std::endl;
    return 0;
  }
  // Either option is valid only alone; what comes after it is the fault.
  if (argument == "--help" || argument == "--version") {
    argument = argv[2];
  }
  std::cerr << "habitats: unrecognized argument '" << argument << "'\n"
            << "Try 'habitats --help'." << std::endl;
  return 2;
}
