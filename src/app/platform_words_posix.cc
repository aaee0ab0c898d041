/*
 * Supplies constant wording for POSIX systems.
 */
#include "app/platform_words.h"

// Keep this short: saveAgainQuestion must fit 80 columns.
std::string_view endOfInputKeys() { return "Ctrl-D"; }

std::string_view manualInWords() { return "More in the manual: man habitats\n"; }

bool isSystemHelpSwitch(std::string_view /*argument*/) { return false; }
