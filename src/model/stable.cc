#include "model/stable.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "model/field_text.h"

Stable::Stable() : waterCapacity(0), foodCapacity(0) {}

Stable::Stable(std::string name, std::string description, int32_t capacity, int32_t waterCapacity,
               int32_t foodCapacity)
    : Habitat(std::move(name), std::move(description), capacity),
      waterCapacity(waterCapacity),
      foodCapacity(foodCapacity) {}

std::string Stable::toString() const {
  std::ostringstream text;
  text << "Type: Stable" << '\n';
  text << Habitat::toString() << '\n';
  text << "Water Capacity: " << waterCapacity << "kg." << '\n';
  text << "Food Capacity: " << foodCapacity << "kg.";
  return text.str();
}

void Stable::saveDetails(std::ostream& out) const {
  out << "STABLE" << '\n';
  out << waterCapacity << '\n';
  out << foodCapacity << '\n';
}

void Stable::loadDetails(std::istream& in) {
  std::string line;
  readSavedLine(in, line);
  waterCapacity = parseInt(line);
  readSavedLine(in, line);
  foodCapacity = parseInt(line);
}
