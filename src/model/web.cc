#include "model/web.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "model/field_text.h"

Web::Web() : spaceArea(0.0), radius(0.0) {}

Web::Web(std::string name, std::string description, int32_t capacity, double spaceArea,
         double radius)
    : Habitat(std::move(name), std::move(description), capacity),
      spaceArea(spaceArea),
      radius(radius) {}

std::string Web::toString() const {
  std::ostringstream text;
  text << "Type: Web" << '\n';
  text << Habitat::toString() << '\n';
  text << "Space Area: " << spaceArea << " square meters" << '\n';
  text << "Radius: " << radius;
  return text.str();
}

void Web::saveDetails(std::ostream& out) const {
  out << "WEB" << '\n';
  out << spaceArea << '\n';
  out << radius << '\n';
}

void Web::loadDetails(std::istream& in) {
  std::string line;
  readSavedLine(in, line);
  spaceArea = parseDouble(line);
  readSavedLine(in, line);
  radius = parseDouble(line);
}
