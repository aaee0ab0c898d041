#include "app/platform_words.h"

// Ctrl-Z alone is a character that the console waits to see ended.
std::string_view endOfInputKeys() { return "Ctrl-Z Enter"; }

// Windows has no man: the ZIP holds the page as text beside the program.
std::string_view manualInWords() {
  return "More in the manual: habitats.txt, beside habitats.exe\n";
}

bool isSystemHelpSwitch(std::string_view argument) { return argument == "/?"; }
