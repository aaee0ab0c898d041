#ifndef HABITATS_MODEL_HABITAT_H_
#define HABITATS_MODEL_HABITAT_H_

#include <cstdint>
#include <iosfwd>
#include <string>

// A home for animals: what every kind of home has in common. Homes live on the
// free store, are held by pointer and deleted through this base; none is copied.
class Habitat {
 public:
  Habitat(const Habitat&) = delete;
  Habitat& operator=(const Habitat&) = delete;
  virtual ~Habitat();

  // The name, description and capacity lines of the listing, joined by line
  // feeds, with none after the last. Each kind adds its type and own fields.
  virtual std::string toString() const;

 protected:
  Habitat();
  Habitat(std::string name, std::string description, int32_t capacity);

 private:
  std::string name;
  std::string description;
  int32_t capacity;
};

#endif  // HABITATS_MODEL_HABITAT_H_
