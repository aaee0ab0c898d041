#include "app/listing.h"

#include <iostream>

#include "app/console_output.h"
#include "app/interruption.h"

void listHomes(HomeList homes) {
  bool showControls = outputIsTerminal();
  for (const Habitat* home : homes) {
    if (interruption() != 0) {
      break;
    }
    std::string text = home->toString();
    if (showControls) {
      text = withVisibleControls(text);
    }
    std::cout << text << std::endl;
    std::cout << std::endl;
    noteOutputFailure();
  }
}
