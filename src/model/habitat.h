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

  // Writes the kind's tag line and its two own fields, a line each.
  virtual void saveDetails(std::ostream& out) const = 0;

  // Reads the kind's two own fields; the caller has read the tag line. True
  // when the save surely writes both lines back as they were read.
  virtual bool loadDetails(std::istream& in) = 0;

  // Writes the home's save-file record: the kind's lines, then the name,
  // the description and the capacity, a line each.
  void save(std::ostream& out) const;

  // Reads the five lines that follow a record's tag line into this home. A
  // record cut short by the end of the file leaves `in` failed. True when the
  // save surely writes the five back as they were read; false when it would
  // not, or when only saving the home can tell.
  bool load(std::istream& in);

 protected:
  Habitat();
  Habitat(std::string name, std::string description, int32_t capacity);

 private:
  std::string name;
  std::string description;
  int32_t capacity;
};

#endif  // HABITATS_MODEL_HABITAT_H_
