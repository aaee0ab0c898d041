/*
 * Gives a home its water volume and ozonizer flag, and carries both to the listing, to the save
 * file and back, while Habitat handles the shared fields.
 */
#include "model/acquarium.h"

#include <istream>
#include <utility>

#include "model/field_text.h"
#include "model/saved_form.h"

Acquarium::Acquarium() : waterVolume(0.0), withOzonizer(false) {}

Acquarium::Acquarium(std::string name, std::string description, int32_t capacity,
                     double waterVolume, bool withOzonizer)
    : Habitat(std::move(name), std::move(description), capacity),
      waterVolume(waterVolume),
      withOzonizer(withOzonizer) {}

std::string Acquarium::toString() const {
  return surrounded(Habitat::toString(), "Type: Acquarium\n",
                    {"\nWater Volume: ", formatDouble(waterVolume), " cubic meters",
                     "\nWith Ozonizer: ", listingYesNo(withOzonizer)});
}

void Acquarium::saveDetails(std::ostream& out) const {
  // The volume keeps six significant digits: 1234.5678 is stored as 1234.57.
  writeLines(out, {kTag, formatDouble(waterVolume), savedYesNo(withOzonizer)});
}

bool Acquarium::loadDetails(std::istream& in) {
  bool savedAsRead = true;
  // "2.50" loads as 2.5 but clears savedAsRead, since the save would write "2.5".
  waterVolume = nextRealOf(in, savedAsRead);
  withOzonizer = nextYesNoOf(in, savedAsRead);
  return savedAsRead;
}
