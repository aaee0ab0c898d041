/*
 * Adds two division counts to a home, as listing lines and as the record lines that Habitat::save
 * and Habitat::load place ahead of the shared ones.
 */
#include "model/coop.h"

#include <istream>
#include <utility>

#include "model/field_text.h"
#include "model/saved_form.h"

Coop::Coop() : numberOfDivisions(0), chickensPerDivision(0) {}

Coop::Coop(std::string name, std::string description, int32_t capacity, int32_t numberOfDivisions,
           int32_t chickensPerDivision)
    : Habitat(std::move(name), std::move(description), capacity),
      numberOfDivisions(numberOfDivisions),
      chickensPerDivision(chickensPerDivision) {}

std::string Coop::toString() const {
  return surrounded(Habitat::toString(), "Type: Coop\n",
                    {"\nNumber of Divisions: ", std::to_string(numberOfDivisions),
                     "\nChickens per Division: ", std::to_string(chickensPerDivision)});
}

void Coop::saveDetails(std::ostream& out) const {
  // The views point into temporary strings, which live until writeLines has returned.
  writeLines(out, {kTag, std::to_string(numberOfDivisions), std::to_string(chickensPerDivision)});
}

bool Coop::loadDetails(std::istream& in) {
  // Starts true and can only be cleared: after "007", read as 7, a well-formed second line leaves
  // it false.
  bool savedAsRead = true;
  numberOfDivisions = nextIntOf(in, savedAsRead);
  chickensPerDivision = nextIntOf(in, savedAsRead);
  return savedAsRead;
}
