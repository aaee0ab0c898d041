#ifndef HABITATS_MODEL_HOME_LIST_H_
#define HABITATS_MODEL_HOME_LIST_H_

#include <list>

#include "model/habitat.h"

// The register of homes, in insertion order. It owns the homes it points to,
// but destroying or copying it touches only its elements, never a home: the
// homes are deleted once, by releaseHomes, at exit.
using HomeList = std::list<Habitat*>;

// Deletes every home of the list; the list keeps its now dangling elements
// and must be destroyed straight after.
void releaseHomes(HomeList& homes);

#endif  // HABITATS_MODEL_HOME_LIST_H_
