#include "model/habitat.h"

#include <istream>
#include <ostream>
#include <utility>

#include "model/field_text.h"
#include "model/saved_form.h"

Habitat::Habitat() : capacity(0) {}

Habitat::Habitat(std::string name, std::string description, int32_t capacity)
    : name(std::move(name)), description(std::move(description)), capacity(capacity) {}

Habitat::~Habitat() = default;

// The most that a kind's type line and its two own lines add to the text,
// which is then completed in the one buffer made here.
const size_t kRoomForTheKind = 128;

std::string Habitat::toString() const {
  return joined(
      {"Name: ", name, "\nDescription: ", description, "\nCapacity: ", std::to_string(capacity)},
      kRoomForTheKind);
}

void Habitat::save(std::ostream& out) const {
  saveDetails(out);
  writeLines(out, {name, description, std::to_string(capacity)});
}

bool Habitat::load(std::istream& in) {
  bool savedAsRead = loadDetails(in);
  // A text is saved as it was read, whatever it holds.
  std::getline(in, name);
  std::getline(in, description);
  capacity = nextIntOf(in, savedAsRead);
  return savedAsRead;
}
