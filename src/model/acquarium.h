#ifndef HABITATS_MODEL_ACQUARIUM_H_
#define HABITATS_MODEL_ACQUARIUM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "model/habitat.h"

// A home for fish: its water volume in cubic meters, perhaps with an ozonizer.
class Acquarium : public Habitat {
 public:
  // The tag line of its record in the save file.
  static constexpr std::string_view kTag = "ACQUARIUM";

  Acquarium();
  Acquarium(std::string name, std::string description, int32_t capacity, double waterVolume,
            bool withOzonizer);

  // The six lines of the listing, with no line feed after the last.
  std::string toString() const override;
  void saveDetails(std::ostream& out) const override;
  bool loadDetails(std::istream& in) override;

 private:
  double waterVolume;
  bool withOzonizer;
};

#endif  // HABITATS_MODEL_ACQUARIUM_H_
