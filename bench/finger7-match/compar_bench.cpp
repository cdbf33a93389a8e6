// Neighbourhood comparator: Match calls per second on one core, genuine and
// impostor apart, over synthetic templates (40 and 80 minutiae, turned and
// shifted impressions).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ComparatorTemplates.h"
#include "finger7/VuntaComparator.h"

namespace {

using namespace finger7;
using namespace finger7_testing;

void ComparatorMatch(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool genuine = state.range(1) != 0;
  std::mt19937 rng(99);
  const auto finger = RandomFinger(rng, count);
  const auto other = RandomFinger(rng, count);
  const std::vector<std::uint8_t> gallery = ComparatorTemplate(finger);
  const std::vector<std::uint8_t> probe = ComparatorTemplate(Impression(genuine ? finger : other, rng, 10, 8, -6, count / 10));
  CCompar c(true);
  std::array<std::span<const std::uint8_t>, kGalleryFingers> fingers{};
  fingers[0] = gallery;
  if (c.LoadGallery(fingers) != 0) state.SkipWithError("gallery did not load");
  int score = 0;
  for (auto _ : state) {
    ComparatorResult result;
    c.Match(probe, 40, 40, kTwoWay, 0, result, score);
    benchmark::DoNotOptimize(score);
  }
  state.counters["score"] = score;
  state.counters["matches/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ComparatorMatch)->ArgNames({"minutiae", "genuine"})->Args({40, 1})->Args({40, 0})->Args({80, 1})->Args({80, 0});

}  // namespace
