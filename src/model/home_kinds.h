#ifndef HABITATS_MODEL_HOME_KINDS_H_
#define HABITATS_MODEL_HOME_KINDS_H_

#include <span>
#include <string_view>

#include "model/habitat.h"

// A kind of home as the save file knows it.
struct HomeKind {
  std::string_view tag;        // the tag line that starts its record
  Habitat* (*newEmptyHome)();  // a new home of the kind with default fields, for a load to fill
};

// Every kind of home, in the order of the menu; the one list of them that
// the save file and, beside their dialogs, the menu follow.
std::span<const HomeKind> homeKinds();

// The kind whose tag is `tag`, or null for none.
const HomeKind* kindTagged(std::string_view tag);

#endif  // HABITATS_MODEL_HOME_KINDS_H_
