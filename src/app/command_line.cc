#include "app/command_line.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/platform_words.h"
#include "app/version.h"
#include "console/line_editor.h"
#include "console/visible_controls.h"
#include "create/kind_dialogs.h"

namespace fs = std::filesystem;

namespace {

// The help's paragraphs are wrapped to lines of at most this many columns.
const size_t kHelpWidth = 76;

// "kennels, stables, ... and webs".
std::string kindsInWords() {
  std::string words;
  std::span<const KindDialog> kinds = kindDialogs();
  for (size_t at = 0; at < kinds.size(); ++at) {
    words += at == 0 ? "" : at + 1 == kinds.size() ? " and " : ", ";
    words += kinds[at].plural;
  }
  return words;
}

// `text` broken into lines of at most kHelpWidth columns at its blanks,
// each line ended.
std::string wrapped(std::string_view text) {
  std::string lines;
  size_t lineStart = 0;
  while (!text.empty()) {
    size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    bool fits =
        lines.size() == lineStart || lines.size() - lineStart + 1 + word.size() <= kHelpWidth;
    if (!fits) {
      lines += '\n';
      lineStart = lines.size();
    }
    lines.append(lines.size() == lineStart ? "" : " ").append(word);
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
  return lines + '\n';
}

// Said only where the program was built with libedit.
std::string lineEditingInWords() {
  if (!LineEditor::built()) {
    return "";
  }
  return wrapped(
             "At a terminal an answer is edited as it is typed: the arrow keys, Home and End, "
             "Backspace and Delete; the up arrow recalls the answers of this run, kept in memory "
             "only. It needs a UTF-8 character set, which a C or POSIX locale is taken to be.") +
         "\n";
}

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

std::string usage() {
  std::string text =
      "Usage: habitats [-h | --help | --version]\n\n" +
      wrapped("Keeps a register of homes for animals: " + kindsInWords() +
              ". A menu at the terminal creates homes and lists them. The register is read "
              "from save.dat in the working directory at start-up and written back at exit.") +
      "\n"
      "  -h, --help  show this help and exit\n"
      "  --version   show the version and exit\n"
      "\n" +
      lineEditingInWords() + std::string(manualInWords());
  fs::path page = pageBesideProgram();
  if (!page.empty()) {
    text += "This build's page, before it is installed: man -l " + page.string() + "\n";
  }
  return text;
}

enum class Request { kNone, kHelp, kVersion };

}  // namespace

std::optional<int> answerCommandLine(Console& console, int argc, const char* const* argv) {
  // The whole line is checked before the first of --help and --version is
  // answered, so that no misspelt argument passes unseen.
  Request request = Request::kNone;
  bool optionsEnded = false;
  for (int at = 1; at < argc; ++at) {
    std::string_view argument = argv[at];
    bool isHelp = argument == "--help" || argument == "-h" || isSystemHelpSwitch(argument);
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (isHelp || argument == "--version")) {
      if (request == Request::kNone) {
        request = isHelp ? Request::kHelp : Request::kVersion;
      }
    } else {
      // The program takes no operand, so nothing after "--" is accepted either.
      // Shown, not sent: an argument's control characters would steer a terminal.
      console.writeError("habitats: unrecognized argument '" +
                         withVisibleControls(std::string(argument)) + "'");
      console.writeError("Try 'habitats --help'.");
      return 2;
    }
  }
  switch (request) {
    case Request::kHelp:
      console.writeText(usage());
      return 0;
    case Request::kVersion:
      console.writeLines({std::string("habitats ") + kVersion});
      return 0;
    case Request::kNone:
      break;
  }
  return std::nullopt;
}
