// One core: MatchPair with hull maps, as the context compares non-engine
// templates, over every ordered pair of a record list (genuine and impostor
// alike). Reported as comparisons per second.
#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "SampleRecords.h"
#include "SyntheticSets.h"
#include "finger7/MinutiaMatcher.h"

namespace {

using Records = std::vector<std::vector<std::uint8_t>>;

Records SampleRecords() {
  const auto fingers = finger7::testing::SampleFingers(STATION_SHARED_DATA_DIR);
  if (fingers.empty()) throw std::runtime_error("no sample record in " STATION_SHARED_DATA_DIR);
  Records out;
  for (const auto& f : fingers) {
    out.push_back(finger7::WriteMinutiaSet(f));
    out.push_back(finger7::WriteMinutiaSet(finger7::testing::Moved(f, 20, 15)));
    out.push_back(finger7::WriteMinutiaSet(finger7::testing::Moved(f, -30, -20)));
  }
  return out;
}

Records SyntheticRecords(int minutiae) {
  std::mt19937 rng(minutiae);
  Records out;
  for (int k = 0; k < 4; ++k) {
    const auto base = finger7::testing::RandomMinutiae(rng, minutiae);
    out.push_back(finger7::testing::Record(base));
    out.push_back(finger7::testing::Record(finger7::testing::OtherImpression(base, rng, 8, 30, -20)));
  }
  return out;
}

void MatchAll(benchmark::State& state, const Records& records) {
  finger7::CMinutiaMatcher m;
  m.SetRotationWindow(11);
  m.SetTranslationLimit(492);
  std::vector<std::vector<finger7::SetEntry>> entries;
  for (const auto& r : records) {
    finger7::MinutiaSet set;
    finger7::ReadMinutiaSet(r, set);
    entries.push_back(set.entries);
  }
  std::size_t comparisons = 0;
  for (auto _ : state) {
    for (std::size_t g = 0; g < records.size(); ++g)
      for (std::size_t p = 0; p < records.size(); ++p) {
        m.SetHullMap(finger7::MapSide::kGallery, entries[g]);
        m.SetHullMap(finger7::MapSide::kProbe, entries[p]);
        benchmark::DoNotOptimize(m.MatchPair(records[g], records[p]).score);
        ++comparisons;
      }
  }
  state.counters["comparisons_per_s"] = benchmark::Counter(double(comparisons), benchmark::Counter::kIsRate);
}

void BM_SampleFingers(benchmark::State& state) { MatchAll(state, SampleRecords()); }
void BM_Synthetic(benchmark::State& state) { MatchAll(state, SyntheticRecords(int(state.range(0)))); }

BENCHMARK(BM_SampleFingers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthetic)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
