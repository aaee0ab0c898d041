/*
 * Holds a spider home's two real numbers and turns them into the listing and the saved record.
 * loadDetails starts at the numbers, so the tag line must already have been read.
 */
#include "model/web.h"

#include <istream>
#include <utility>

#include "model/field_text.h"
#include "model/saved_form.h"

Web::Web() : spaceArea(0.0), radius(0.0) {}

Web::Web(std::string name, std::string description, int32_t capacity, double spaceArea,
         double radius)
    : Habitat(std::move(name), std::move(description), capacity),
      spaceArea(spaceArea),
      radius(radius) {}

std::string Web::toString() const {
  return surrounded(Habitat::toString(), "Type: Web\n",
                    {"\nSpace Area: ", formatDouble(spaceArea), " square meters",
                     "\nRadius: ", formatDouble(radius)});
}

void Web::saveDetails(std::ostream& out) const {
  writeLines(out, {kTag, formatDouble(spaceArea), formatDouble(radius)});
}

bool Web::loadDetails(std::istream& in) {
  bool savedAsRead = true;
  spaceArea = nextRealOf(in, savedAsRead);
  // The order must match saveDetails. This read runs whatever the first one found, and both report
  // through the one flag.
  radius = nextRealOf(in, savedAsRead);
  return savedAsRead;
}
