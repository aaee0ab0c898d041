// Writes save.dat in the working directory with N generated homes.
// Usage: generate_register N

#include <cstdlib>
#include <iostream>

#include "model/home_list.h"
#include "register_generator.h"
#include "storage/run/save_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_register N\n";
    return 2;
  }
  HomeList homes = generateHomes(std::atoll(argv[1]));
  bool saved = !saveHomes(platformFileSystem(), homes, false).failed();
  releaseHomes(homes);
  return saved ? 0 : 1;
}
