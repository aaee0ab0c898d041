#include "model/stable.h"

#include <sstream>
#include <utility>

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
