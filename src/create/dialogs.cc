/*
 * Builds homes from console answers: each dialog gets the three shared answers from
 * askCommonFields, reads two of its own, then passes all five to the constructor of its kind.
 * Every answer is read in a statement of its own, because C++ leaves the order in which function
 * arguments are evaluated open and the prompts could otherwise change places. The home is
 * allocated last, so a read that throws leaves none behind.
 */
#include "create/dialogs.h"

#include <string>
#include <tuple>
#include <utility>

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

// Writes the dialog's title, then asks for the name, description and capacity
// that every kind of home has.
std::tuple<std::string, std::string, int32_t> askCommonFields(Console& console, const char* title) {
  console.writeLines({title});
  std::string name = console.readLine("Enter name: ");
  std::string description = console.readLine("Enter description: ");
  int32_t capacity = console.readInt("Enter capacity: ");
  // The strings go into a tuple here, so without std::move they would be copied.
  return {std::move(name), std::move(description), capacity};
}

bool readYesNo(Console& console, std::string prompt) {
  // An answer of 2 or -1 counts as no and is not asked again here.
  return console.readInt(std::move(prompt)) == 1;
}

}  // namespace

Habitat* createKennel(Console& console) {
  auto [name, description, capacity] = askCommonFields(console, "CREATE A KENNEL HOME");
  bool withWaterStation = readYesNo(console, "With water station (1 - yes, 0 - no)?: ");
  bool withPoopDispenser = readYesNo(console, "With poop dispenser (1 - yes, 0 - no)?: ");
  // The name and description are moved out of the local tuple, so they must not be read after
  // this.
  return new Kennel(std::move(name), std::move(description), capacity, withWaterStation,
                    withPoopDispenser);
}

Habitat* createStable(Console& console) {
  auto [name, description, capacity] = askCommonFields(console, "CREATE A STABLE HOME");
  int32_t waterCapacity = console.readInt("Enter water capacity in kilograms: ");
  int32_t foodCapacity = console.readInt("Enter food capacity in kilograms: ");
  return new Stable(std::move(name), std::move(description), capacity, waterCapacity, foodCapacity);
}

Habitat* createAcquarium(Console& console) {
  auto [name, description, capacity] = askCommonFields(console, "CREATE AN ACQUARIUM HOME");
  double waterVolume = console.readDouble("Enter water volume in cubic meters: ");
  bool withOzonizer = readYesNo(console, "With ozonizer (1 - yes, 0 - no)?: ");
  return new Acquarium(std::move(name), std::move(description), capacity, waterVolume,
                       withOzonizer);
}

Habitat* createCoop(Console& console) {
  auto [name, description, capacity] = askCommonFields(console, "CREATE A COOP HOME");
  int32_t numberOfDivisions = console.readInt("Enter number of divisions: ");
  // Capacity stays as entered, not worked out from these counts: 4 divisions of 10 do not change a
  // capacity of 30.
  int32_t chickensPerDivision = console.readInt("Enter number of chickens per division: ");
  return new Coop(std::move(name), std::move(description), capacity, numberOfDivisions,
                  chickensPerDivision);
}

Habitat* createWeb(Console& console) {
  auto [name, description, capacity] = askCommonFields(console, "CREATE A WEB HOME");
  double spaceArea = console.readDouble("Enter space area in square meters: ");
  double radius = console.readDouble("Enter radius: ");
  // Area and radius are both doubles, so the compiler would not notice them swapped.
  return new Web(std::move(name), std::move(description), capacity, spaceArea, radius);
}
