// The costs of the register at scale: loading, saving, listing and releasing
// 10,000, 100,000 and 1,000,000 homes. Run from a folder on the disk that
// save.dat would live on: the saves sync it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/listing.h"
#include "console/console.h"
#include "register_generator.h"
#include "storage/run/save_file.h"

namespace {

void writeRegister(int64_t count) {
  HomeList homes = generateHomes(count);
  if (saveHomes(platformFileSystem(), homes, false).failed()) {
    std::abort();  // said on standard error; there is nothing to measure
  }
  releaseHomes(homes);
}

void BM_LoadHomes(benchmark::State& state) {
  writeRegister(state.range(0));
  for (auto _ : state) {
    HomeList homes;
    loadHomes(platformFileSystem(), homes);
    state.PauseTiming();
    releaseHomes(homes);
    state.ResumeTiming();
  }
}

void BM_SaveHomes(benchmark::State& state) {
  HomeList homes = generateHomes(state.range(0));
  for (auto _ : state) {
    if (saveHomes(platformFileSystem(), homes, false).failed()) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  releaseHomes(homes);
}

// The listing goes to /dev/null, through a console of its own.
void BM_ListHomes(benchmark::State& state) {
  HomeList homes = generateHomes(state.range(0));
  std::istringstream noInput;
  std::ofstream nowhere("/dev/null");
  Console console(noInput, nowhere, nowhere);
  for (auto _ : state) {
    listHomes(console, homes);
  }
  releaseHomes(homes);
}

void BM_ReleaseHomes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    HomeList homes = generateHomes(state.range(0));
    state.ResumeTiming();
    releaseHomes(homes);
  }
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LoadHomes)->Apply(sizes);
BENCHMARK(BM_SaveHomes)->Apply(sizes);
BENCHMARK(BM_ListHomes)->Apply(sizes);
BENCHMARK(BM_ReleaseHomes)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
