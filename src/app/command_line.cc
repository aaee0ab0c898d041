#include "app/command_line.h"

#include <string>
#include <string_view>

#include "app/version.h"
#include "console/line_editor.h"
#include "create/kind_dialogs.h"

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

std::string usage() {
  return "Usage: habitats [--help | --version]\n\n" +
         wrapped("Keeps a register of homes for animals: " + kindsInWords() +
                 ". A menu at the terminal creates homes and lists them. The register is read "
                 "from save.dat in the working directory at start-up and written back at exit.") +
         "\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n" +
         lineEditingInWords() +
         wrapped(
             "More in the manual: man habitats once installed, or man -l build/habitats.1 "
             "from the build.");
}

}  // namespace

std::optional<int> answerCommandLine(Console& console, int argc, const char* const* argv) {
  if (argc <= 1) {
    return std::nullopt;
  }
  std::string_view argument = argv[1];
  if (argc == 2 && argument == "--help") {
    console.writeText(usage());
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    console.writeLines({std::string("habitats ") + kVersion});
    return 0;
  }
  // Either option is valid only alone; what comes after it is the fault.
  if (argument == "--help" || argument == "--version") {
    argument = argv[2];
  }
  console.writeError("habitats: unrecognized argument '" + std::string(argument) + "'");
  console.writeError("Try 'habitats --help'.");
  return 2;
}
