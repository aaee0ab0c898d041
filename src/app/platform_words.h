#ifndef HABITATS_APP_PLATFORM_WORDS_H_
#define HABITATS_APP_PLATFORM_WORDS_H_

#include <string_view>

// The words of the help and of the questions that differ between the
// systems that the program is built for, one source for each: what a user
// of that system types and reads.

// The keys that end the input at a terminal: "Ctrl-D", or "Ctrl-Z Enter"
// at a Windows console.
std::string_view endOfInputKeys();

// The help's last line, with its line end: where the manual is read.
std::string_view manualInWords();

// Whether `argument` asks for the help in the system's own way besides -h
// and --help: "/?" on Windows, nothing elsewhere, where it is a path.
bool isSystemHelpSwitch(std::string_view argument);

#endif  // HABITATS_APP_PLATFORM_WORDS_H_
