#ifndef HABITATS_BENCH_REGISTER_GENERATOR_H_
#define HABITATS_BENCH_REGISTER_GENERATOR_H_

#include <cstdint>

#include "model/home_list.h"

// `count` homes of the five kinds in equal parts and turn, with names and
// descriptions of 15 to 45 characters; the same every time. The caller owns
// the homes.
HomeList generateHomes(int64_t count);

#endif  // HABITATS_BENCH_REGISTER_GENERATOR_H_
