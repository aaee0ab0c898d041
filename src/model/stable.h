#ifndef HABITATS_MODEL_STABLE_H_
#define HABITATS_MODEL_STABLE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "model/habitat.h"

// A home for horses, with its water and food capacities in kilograms.
class Stable : public Habitat {
 public:
  // The tag line of its record in the save file.
  static constexpr std::string_view kTag = "STABLE";

  Stable();
  Stable(std::string name, std::string description, int32_t capacity, int32_t waterCapacity,
         int32_t foodCapacity);

  // The six lines of the listing, with no line feed after the last.
  std::string toString() const override;
  void saveDetails(std::ostream& out) const override;
  bool loadDetails(std::istream& in) override;

 private:
  int32_t waterCapacity;
  int32_t foodCapacity;
};

#endif  // HABITATS_MODEL_STABLE_H_
