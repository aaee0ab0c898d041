#include "create/dialogs.h"

#include <iostream>
#include <string>
#include <tuple>
#include <utility>

#include "app/console_input.h"
#include "app/console_output.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

// Writes the dialog's title, then asks for the name, description and capacity
// that every kind of home has.
std::tuple<std::string, std::string, int32_t> askCommonFields(const char* title) {
  std::cout << title << std::endl;
  noteOutputFailure();
  std::string name = readLine("Enter name: ");
  std::string description = readLine("Enter description: ");
  int32_t capacity = readInt("Enter capacity: ");
  return {std::move(name), std::move(description), capacity};
}

bool readYesNo(std::string prompt) { return readInt(std::move(prompt)) == 1; }

}  // namespace

Habitat* createKennel() {
  auto [name, description, capacity] = askCommonFields("CREATE A KENNEL HOME");
  bool withWaterStation = readYesNo("With water station (1 - yes, 0 - no)?: ");
  bool withPoopDispenser = readYesNo("With poop dispenser (1 - yes, 0 - no)?: ");
  return new Kennel(std::move(name), std::move(description), capacity, withWaterStation,
                    withPoopDispenser);
}

Habitat* createStable() {
  auto [name, description, capacity] = askCommonFields("CREATE A STABLE HOME");
  int32_t waterCapacity = readInt("Enter water capacity in kilograms: ");
  int32_t foodCapacity = readInt("Enter food capacity in kilograms: ");
  return new Stable(std::move(name), std::move(description), capacity, waterCapacity, foodCapacity);
}

Habitat* createAcquarium() {
  auto [name, description, capacity] = askCommonFields("CREATE AN ACQUARIUM HOME");
  double waterVolume = readDouble("Enter water volume in cubic meters: ");
  bool withOzonizer = readYesNo("With ozonizer (1 - yes, 0 - no)?: ");
  return new Acquarium(std::move(name), std::move(description), capacity, waterVolume,
                       withOzonizer);
}

Habitat* createCoop() {
  auto [name, description, capacity] = askCommonFields("CREATE A COOP HOME");
  int32_t numberOfDivisions = readInt("Enter number of divisions: ");
  int32_t chickensPerDivision = readInt("Enter number of chickens per division: ");
  return new Coop(std::move(name), std::move(description), capacity, numberOfDivisions,
                  chickensPerDivision);
}

Habitat* createWeb() {
  auto [name, description, capacity] = askCommonFields("CREATE A WEB HOME");
  double spaceArea = readDouble("Enter space area in square meters: ");
  double radius = readDouble("Enter radius: ");
  return new Web(std::move(name), std::move(description), capacity, spaceArea, radius);
}
