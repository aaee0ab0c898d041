#include "model/habitat.h"

#include <sstream>
#include <utility>

Habitat::Habitat() : capacity(0) {}

Habitat::Habitat(std::string name, std::string description, int32_t capacity)
    : name(std::move(name)), description(std::move(description)), capacity(capacity) {}

Habitat::~Habitat() = default;

std::string Habitat::toString() const {
  std::ostringstream text;
  text << "Name: " << name << '\n';
  text << "Description: " << description << '\n';
  text << "Capacity: " << capacity;
  return text.str();
}
