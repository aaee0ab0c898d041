#include "model/habitat.h"

#include <istream>
#include <ostream>
#include <utility>

#include "model/field_text.h"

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

void Habitat::load(std::istream& in) {
  loadDetails(in);
  name = nextLineOf(in);
  description = nextLineOf(in);
  capacity = parseInt(nextLineOf(in));
}
