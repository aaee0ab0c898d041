/*
 * Turns each home into text and writes it in list order, asking once about the terminal but before
 * each home about an interruption.
 */
#include "app/listing.h"

#include <string>

#include "console/visible_controls.h"

void listHomes(Console& console, HomeList homes) {
  bool showControls = console.outputIsTerminal();
  for (const Habitat* home : homes) {
    if (console.interruption() != 0) {
      break;
    }
    std::string text = home->toString();
    if (showControls) {
      text = withVisibleControls(text);
    }
    console.writeLines({text, ""});
  }
}
