#ifndef HABITATS_CREATE_DIALOGS_H_
#define HABITATS_CREATE_DIALOGS_H_

#include "model/habitat.h"

// Each dialog writes its title line, asks the five questions of its kind on
// the console and returns a new home built from the answers; the caller owns
// it. A yes/no question is answered with a number, of which only 1 means yes.

Habitat* createKennel();
Habitat* createStable();
Habitat* createAcquarium();
Habitat* createCoop();
Habitat* createWeb();

#endif  // HABITATS_CREATE_DIALOGS_H_
