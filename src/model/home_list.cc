/*
 * Frees the registered homes through the base class's virtual destructor.
 */
#include "model/home_list.h"

void releaseHomes(HomeList& homes) {
  for (Habitat* home : homes) {
    delete home;
  }
}
