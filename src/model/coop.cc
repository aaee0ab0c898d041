#include "model/coop.h"

#include <sstream>
#include <utility>

Coop::Coop() : numberOfDivisions(0), chickensPerDivision(0) {}

Coop::Coop(std::string name, std::string description, int32_t capacity, int32_t numberOfDivisions,
           int32_t chickensPerDivision)
    : Habitat(std::move(name), std::move(description), capacity),
      numberOfDivisions(numberOfDivisions),
      chickensPerDivision(chickensPerDivision) {}

std::string Coop::toString() const {
  std::ostringstream text;
  text << "Type: Coop" << '\n';
  text << Habitat::toString() << '\n';
  text << "Number of Divisions: " << numberOfDivisions << '\n';
  text << "Chickens per Division: " << chickensPerDivision;
  return text.str();
}
