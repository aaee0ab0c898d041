#ifndef HABITATS_MODEL_KENNEL_H_
#define HABITATS_MODEL_KENNEL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "model/habitat.h"

// A home for dogs, perhaps with a water station and a poop dispenser.
class Kennel : public Habitat {
 public:
  // The tag line of its record in the save file.
  static constexpr std::string_view kTag = "KENNEL";

  Kennel();
  Kennel(std::string name, std::string description, int32_t capacity, bool withWaterStation,
         bool withPoopDispenser);

  // The six lines of the listing, with no line feed after the last.
  std::string toString() const override;
  void saveDetails(std::ostream& out) const override;
  bool loadDetails(std::istream& in) override;

 private:
  bool withWaterStation;
  bool withPoopDispenser;
};

#endif  // HABITATS_MODEL_KENNEL_H_
