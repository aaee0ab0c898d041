#include "app/command_line.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "app/version.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: habitats [-h | --help | --version]\n"
    "\n"
    "Keeps a register of homes for animals: kennels, stables, acquariums, coops\n"
    "and webs. A menu at the terminal creates homes and lists them. The register\n"
    "is read from save.dat in the working directory at start-up and written back\n"
    "at exit.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n";

// The manual page beside the running program: the build configures one
// beside the program it builds, and an installed program has none. Empty
// where no page lies there, or where the program's own file cannot be told
// (no /proc).
fs::path pageBesideProgram() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  fs::path page = program.parent_path() / "habitats.1";
  return fs::is_regular_file(page, error) ? page : fs::path();
}

void writeHelp() {
  std::cout << kUsage << "More in the manual: man habitats\n";
  fs::path page = pageBesideProgram();
  if (!page.empty()) {
    std::cout << "This build's page, before it is installed: man -l " << page.string() << "\n";
  }
  std::cout << std::flush;
}

enum class Request { kNone, kHelp, kVersion };

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
  // The whole line is checked before the first of --help and --version is
  // answered, so that no misspelt argument passes unseen.
  Request request = Request::kNone;
  bool optionsEnded = false;
  for (int at = 1; at < argc; ++at) {
    std::string_view argument = argv[at];
    bool isHelp = argument == "--help" || argument == "-h";
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (isHelp || argument == "--version")) {
      if (request == Request::kNone) {
        request = isHelp ? Request::kHelp : Request::kVersion;
      }
    } else {
      // The program takes no operand, so nothing after "--" is accepted either.
      std::cerr << "habitats: unrecognized argument '" << argument << "'\n"
                << "Try 'habitats --help'." << std::endl;
      return 2;
    }
  }
  switch (request) {
    case Request::kHelp:
      writeHelp();
      return 0;
    case Request::kVersion:
      std::cout << "habitats " << kVersion << std::endl;
      return 0;
    case Request::kNone:
      break;
  }
  return std::nullopt;
}
