// The recovery's reading of a journal torn before lines typed into homes
// that look like frames, each claiming the rest of the journal: a reader
// that lost its place looks for the next frame through all of them. With
// the journal's nonce in every frame no typed line is one, and the reading
// is one pass over the bytes; in the older format, whose frames any line
// could forge, each line costs a checksum over the rest of the journal,
// which is measured beside it at a few sizes.

#include <benchmark/benchmark.h>

#include <ranges>
#include <string>
#include <vector>

#include "storage/formats/checksum.h"
#include "storage/formats/journal_format.h"
#include "storage/run/journal_records.h"

namespace {

const char kNonce[] = "5eed5eed5eed5eed";

// `count` typed frames after the journal's start `start`, each claiming the
// bytes after it.
std::string journalOfBogusFrames(const std::string& start, int64_t count) {
  std::vector<std::string> lines;
  size_t rest = 0;
  for (int64_t number = count; number > 0; --number) {
    std::string typed = "Typed frame " + std::to_string(number) + "\n";
    lines.push_back(typed);
    rest += typed.size();
    std::string frame = "record " + std::to_string(rest) + " 00000000\n";
    lines.push_back(frame);
    rest += frame.size();
  }
  std::string text = start;
  for (const std::string& line : std::ranges::reverse_view(lines)) {
    text += line;
  }
  return text;
}

void readJournal(benchmark::State& state, const std::string& start) {
  std::string text = journalOfBogusFrames(start, state.range(0));
  for (auto _ : state) {
    JournalText content = parseJournal(text);
    if (!content.records.empty() || content.leftOut != 1) {
      state.SkipWithError("a typed frame was taken for a record");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadJournalOfBogusFrames(benchmark::State& state) {
  readJournal(state, journalStart(kNonce, journalHeaderLine({0, 0})));
}

void BM_ReadOlderJournalOfBogusFrames(benchmark::State& state) {
  readJournal(state, "habitats journal 1\nextends 1 2 3 4.000000005\n");
}

BENCHMARK(BM_ReadJournalOfBogusFrames)
    ->Arg(2'000)
    ->Arg(8'000)
    ->Arg(32'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOlderJournalOfBogusFrames)
    ->Arg(500)
    ->Arg(1'000)
    ->Arg(2'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
