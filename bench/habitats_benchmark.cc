// The costs of the register at scale: loading, saving, listing and releasing
// 10,000, 100,000 and 1,000,000 homes. Run from a folder on the disk that
// save.dat would live on: the saves sync it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/listing.h"
#include "console/console.h"
#include "register_generator.h"
#include "storage/save_file.h"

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

// Standard output goes to /dev/null while the listing runs.
void BM_ListHomes(benchmark::State& state) {
  HomeList homes = generateHomes(state.range(0));
  std::fflush(stdout);
  int savedOut = ::dup(STDOUT_FILENO);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  Console console(std::cin, std::cout, std::cerr);
  for (auto _ : state) {
    listHomes(console, homes);
  }
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(null);
  ::close(savedOut);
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
