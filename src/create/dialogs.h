#ifndef HABITATS_CREATE_DIALOGS_H_
#define HABITATS_CREATE_DIALOGS_H_

#include "console/console.h"
#include "model/habitat.h"

// Each dialog writes its title line, asks the five questions of its kind on
// `console` and returns a new home built from the answers; the caller owns
// it. A yes/no question is answered with a number, of which only 1 means yes.

Habitat* createKennel(Console& console);
Habitat* createStable(Console& console);
Habitat* createAcquarium(Console& console);
Habitat* createCoop(Console& console);
Habitat* createWeb(Console& console);

#endif  // HABITATS_CREATE_DIALOGS_H_
