#ifndef HABITATS_APP_LISTING_H_
#define HABITATS_APP_LISTING_H_

#include "console/console.h"
#include "model/home_list.h"

// Writes every home's description to the console, each followed by one
// empty line; an empty list writes nothing. An interruption ends it early.
// At a terminal, control characters in a description are shown, not sent.
void listHomes(Console& console, HomeList homes);

#endif  // HABITATS_APP_LISTING_H_
