/*
 * Holds a home's water and food capacities as whole numbers, listed in kilograms and saved without
 * the unit.
 */
#include "model/stable.h"

#include <istream>
#include <utility>

#include "model/field_text.h"
#include "model/saved_form.h"

Stable::Stable() : waterCapacity(0), foodCapacity(0) {}

Stable::Stable(std::string name, std::string description, int32_t capacity, int32_t waterCapacity,
               int32_t foodCapacity)
    : Habitat(std::move(name), std::move(description), capacity),
      waterCapacity(waterCapacity),
      foodCapacity(foodCapacity) {}

std::string Stable::toString() const {
  // The type line goes in front of the name that the base text starts with.
  return surrounded(Habitat::toString(), "Type: Stable\n",
                    {"\nWater Capacity: ", std::to_string(waterCapacity), "kg.",
                     "\nFood Capacity: ", std::to_string(foodCapacity), "kg."});
}

void Stable::saveDetails(std::ostream& out) const {
  writeLines(out, {kTag, std::to_string(waterCapacity), std::to_string(foodCapacity)});
}

bool Stable::loadDetails(std::istream& in) {
  bool savedAsRead = true;
  // An out-of-range line is clamped: "3000000000" becomes 2147483647 and clears savedAsRead, as
  // the save would write the limit instead.
  waterCapacity = nextIntOf(in, savedAsRead);
  foodCapacity = nextIntOf(in, savedAsRead);
  return savedAsRead;
}
