#include "model/acquarium.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "model/field_text.h"

Acquarium::Acquarium() : waterVolume(0.0), withOzonizer(false) {}

Acquarium::Acquarium(std::string name, std::string description, int32_t capacity,
                     double waterVolume, bool withOzonizer)
    : Habitat(std::move(name), std::move(description), capacity),
      waterVolume(waterVolume),
      withOzonizer(withOzonizer) {}

std::string Acquarium::toString() const {
  std::ostringstream text;
  text << "Type: Acquarium" << '\n';
  text << Habitat::toString() << '\n';
  text << "Water Volume: " << waterVolume << " cubic meters" << '\n';
  text << "With Ozonizer: " << listingYesNo(withOzonizer);
  return text.str();
}

void Acquarium::saveDetails(std::ostream& out) const {
  out << "ACQUARIUM" << '\n';
  out << waterVolume << '\n';
  out << savedYesNo(withOzonizer) << '\n';
}

void Acquarium::loadDetails(std::istream& in) {
  std::string line;
  readSavedLine(in, line);
  waterVolume = parseDouble(line);
  readSavedLine(in, line);
  withOzonizer = parseSavedYesNo(line);
}
