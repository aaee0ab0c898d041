/*
 * Keeps two yes/no features of a home, shown as "Yes" or "No" in the listing but stored in lower
 * case in the save file.
 */
#include "model/kennel.h"

#include <istream>
#include <utility>

#include "model/field_text.h"
#include "model/saved_form.h"

Kennel::Kennel() : withWaterStation(false), withPoopDispenser(false) {}

Kennel::Kennel(std::string name, std::string description, int32_t capacity, bool withWaterStation,
               bool withPoopDispenser)
    : Habitat(std::move(name), std::move(description), capacity),
      withWaterStation(withWaterStation),
      withPoopDispenser(withPoopDispenser) {}

std::string Kennel::toString() const {
  return surrounded(Habitat::toString(), "Type: Kennel\n",
                    {"\nWith water station: ", listingYesNo(withWaterStation),
                     "\nWith Poop Dispenser: ", listingYesNo(withPoopDispenser)});
}

void Kennel::saveDetails(std::ostream& out) const {
  writeLines(out, {kTag, savedYesNo(withWaterStation), savedYesNo(withPoopDispenser)});
}

bool Kennel::loadDetails(std::istream& in) {
  bool savedAsRead = true;
  // Read in the order saveDetails writes them; swapped, the two flags would trade values with no
  // error. Any line but "yes" gives false, so "Yes" loads as false and clears savedAsRead.
  withWaterStation = nextYesNoOf(in, savedAsRead);
  withPoopDispenser = nextYesNoOf(in, savedAsRead);
  return savedAsRead;
}
