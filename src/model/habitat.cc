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

std::string Habitat::toString() const {
  return "Name: " + name + "\nDescription: " + description +
         "\nCapacity: " + std::to_string(capacity);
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
