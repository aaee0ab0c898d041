#ifndef HABITATS_MODEL_COOP_H_
#define HABITATS_MODEL_COOP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "model/habitat.h"

// A home for chickens, split into divisions.
class Coop : public Habitat {
 public:
  // The tag line of its record in the save file.
  static constexpr std::string_view kTag = "COOP";

  Coop();
  Coop(std::string name, std::string description, int32_t capacity, int32_t numberOfDivisions,
       int32_t chickensPerDivision);

  // The six lines of the listing, with no line feed after the last.
  std::string toString() const override;
  void saveDetails(std::ostream& out) const override;
  bool loadDetails(std::istream& in) override;

 private:
  int32_t numberOfDivisions;
  int32_t chickensPerDivision;
};

#endif  // HABITATS_MODEL_COOP_H_
