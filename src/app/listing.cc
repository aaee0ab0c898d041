#include "app/listing.h"

#include <iostream>

#include "app/interruption.h"

void listHomes(HomeList homes) {
  for (const Habitat* home : homes) {
    if (interruption() != 0) {
      break;
    }
    std::cout << home->toString() << std::endl;
    std::cout << std::endl;
  }
}
