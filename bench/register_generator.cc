/*
 * Builds a repeatable register from one seeded random engine that every draw shares, so adding,
 * dropping or reordering a draw changes all the homes after it.
 */
#include "register_generator.h"

#include <random>
#include <string>

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

std::string randomText(std::mt19937& random) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ,.";
  std::uniform_int_distribution<int> length(15, 45);
  // Both bounds are inclusive: the array's 56 bytes end in a NUL, so the last index drawn is 54,
  // the full stop.
  std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
  std::string text(length(random), ' ');
  for (char& c : text) {
    c = kLetters[letter(random)];
  }
  return text;
}

}  // namespace

HomeList generateHomes(int64_t count) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int32_t> number(0, 5000);
  std::uniform_real_distribution<double> real(0.0, 1000.0);
  HomeList homes;
  // A count of zero or less gives an empty list.
  for (int64_t i = 0; i < count; ++i) {
    std::string name = randomText(random);
    std::string description = randomText(random);
    int32_t capacity = number(random);
    switch (i % 5) {
      case 0:
        // Kennels fall on multiples of 5, yet both flags still vary: homes 0, 5, 10 and 15 give
        // yes/yes, no/no, yes/no and no/yes.
        homes.push_back(new Kennel(name, description, capacity, i % 2 == 0, i % 3 == 0));
        break;
      case 1:
        homes.push_back(new Stable(name, description, capacity, number(random), number(random)));
        break;
      case 2:
        homes.push_back(new Acquarium(name, description, capacity, real(random), i % 2 == 0));
        break;
      case 3:
        homes.push_back(new Coop(name, description, capacity, number(random), number(random)));
        break;
      default:
        homes.push_back(new Web(name, description, capacity, real(random), real(random)));
        break;
    }
  }
  return homes;
}
