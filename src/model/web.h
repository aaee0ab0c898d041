#ifndef HABITATS_MODEL_WEB_H_
#define HABITATS_MODEL_WEB_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "model/habitat.h"

// A home for spiders: the area it spans in square meters, and its radius.
class Web : public Habitat {
 public:
  // The tag line of its record in the save file.
  static constexpr std::string_view kTag = "WEB";

  Web();
  Web(std::string name, std::string description, int32_t capacity, double spaceArea, double radius);

  // The six lines of the listing, with no line feed after the last.
  std::string toString() const override;
  void saveDetails(std::ostream& out) const override;
  bool loadDetails(std::istream& in) override;

 private:
  double spaceArea;
  double radius;
};

#endif  // HABITATS_MODEL_WEB_H_
