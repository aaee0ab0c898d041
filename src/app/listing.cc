#include "app/listing.h"

#include <iostream>

void listHomes(HomeList homes) {
  for (const Habitat* home : homes) {
    std::cout << home->toString() << std::endl;
    std::cout << std::endl;
  }
}

void releaseHomes(HomeList& homes) {
  for (Habitat* home : homes) {
    delete home;
  }
}
