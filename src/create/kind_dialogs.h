#ifndef HABITATS_CREATE_KIND_DIALOGS_H_
#define HABITATS_CREATE_KIND_DIALOGS_H_

#include <span>
#include <string_view>

#include "console/console.h"
#include "model/habitat.h"

// A kind of home as the user meets it.
struct KindDialog {
  std::string_view tag;          // the kind's tag, as the model's list of kinds has it
  std::string_view menuLine;     // its menu line after the option number: "Create a Kennel"
  std::string_view plural;       // its name in the program's help: "kennels"
  Habitat* (*create)(Console&);  // its dialog
};

// One for each kind of homeKinds(), in the same order: menu option 1 is the
// first.
std::span<const KindDialog> kindDialogs();

#endif  // HABITATS_CREATE_KIND_DIALOGS_H_
