// The recovery's reading of a journal torn before lines that look like
// frames, each claiming the rest of the journal: a reader that lost its
// place looks for the next frame through all of them. Each claim is checked
// at a cost that does not grow with its length, so the reading stays linear
// in the journal: for lines typed into homes in the older format, whose
// frames any line could forge, and for frames of the journal's own nonce,
// which only a reader of the journal can write.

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

// Frames of the journal's own nonce, as only a hand that read the journal
// can write them, each claiming most of a journal padded to `range(1)`
// bytes: the reading checks each at a cost that does not grow with its claim.
void BM_ReadJournalOfFramesClaimingItAll(benchmark::State& state) {
  std::string text = journalStart(kNonce, journalHeaderLine({0, 0}));
  auto lines = state.range(0);
  auto padding = static_cast<size_t>(state.range(1));
  for (int64_t line = 0; line < lines; ++line) {
    text += "record " + std::string(kNonce) + " " + std::to_string(padding) + " 00000000\n";
  }
  text += std::string(padding, 'x');
  for (auto _ : state) {
    JournalText content = parseJournal(text);
    if (!content.records.empty()) {
      state.SkipWithError("a forged frame was taken for a record");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadOlderJournalOfBogusFrames(benchmark::State& state) {
  readJournal(state, "habitats journal 1\nextends 1 2 3 4.000000005\n");
}

BENCHMARK(BM_ReadJournalOfBogusFrames)
    ->Arg(2'000)
    ->Arg(8'000)
    ->Arg(32'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJournalOfFramesClaimingItAll)
    ->Args({20'000, 10'000'000})
    ->Args({20'000, 100'000'000})
    ->Args({160, 100'000'000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOlderJournalOfBogusFrames)
    ->Arg(500)
    ->Arg(1'000)
    ->Arg(2'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
