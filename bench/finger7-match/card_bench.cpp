// Both matchers of engine 7 on the ten-print card's own templates, one core:
// MatchPair comparisons (set records, hull maps on both sides) and two-way
// comparator Match calls per second, genuine (rolled against its plain
// impression) and impostor (against the other fingers' plain prints) apart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>

#include "CardPrints.h"
#include "finger7/MinutiaMatcher.h"
#include "finger7/VuntaComparator.h"

namespace {

using namespace finger7;
using namespace finger7::cardtest;

constexpr int kRotation = 50, kTranslation = 492;

const Card& WholeCard() {
  static const Card card = [] {
    std::vector<int> all(kFingers);
    std::iota(all.begin(), all.end(), 0);
    return LoadCard(all);
  }();
  return card;
}

std::vector<SetEntry> Entries(const Bytes& record) {
  MinutiaSet set;
  ReadMinutiaSet(record, set);
  return set.entries;
}

void CardMatchPair(benchmark::State& state) {
  const Card& card = WholeCard();
  if (!card.missing.empty()) return state.SkipWithError(card.missing.c_str());
  const bool genuine = state.range(0) != 0;
  CMinutiaMatcher m;
  m.SetRotationWindow(kRotation * 10 / 45);
  m.SetTranslationLimit(kTranslation);
  std::size_t comparisons = 0;
  for (auto _ : state)
    for (int r = 0; r < kFingers; ++r)
      for (int p = 0; p < kFingers; ++p) {
        if ((r == p) != genuine) continue;
        const Bytes& gallery = card.rolled[std::size_t(r)].set;
        const Bytes& probe = card.plain[std::size_t(p)].set;
        m.SetHullMap(MapSide::kGallery, Entries(gallery));
        m.SetHullMap(MapSide::kProbe, Entries(probe));
        benchmark::DoNotOptimize(m.MatchPair(gallery, probe).score);
        ++comparisons;
      }
  state.counters["comparisons/s"] = benchmark::Counter(double(comparisons), benchmark::Counter::kIsRate);
}
BENCHMARK(CardMatchPair)->ArgNames({"genuine"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void CardComparatorMatch(benchmark::State& state) {
  const Card& card = WholeCard();
  if (!card.missing.empty()) return state.SkipWithError(card.missing.c_str());
  const bool genuine = state.range(0) != 0;
  CCompar c(true);
  std::array<std::span<const std::uint8_t>, kGalleryFingers> rows{};
  for (int f = 0; f < kFingers; ++f) rows[std::size_t(f)] = card.rolled[std::size_t(f)].templ;
  if (c.LoadGallery(rows) != 0) return state.SkipWithError("the card's rolled prints did not load");
  std::size_t comparisons = 0;
  for (auto _ : state)
    for (int r = 0; r < kFingers; ++r)
      for (int p = 0; p < kFingers; ++p) {
        if ((r == p) != genuine) continue;
        ComparatorResult result;
        int score = 0;
        c.Match(card.plain[std::size_t(p)].templ, kTranslation, kRotation, kTwoWay, r, result, score);
        benchmark::DoNotOptimize(score);
        ++comparisons;
      }
  state.counters["comparisons/s"] = benchmark::Counter(double(comparisons), benchmark::Counter::kIsRate);
}
BENCHMARK(CardComparatorMatch)->ArgNames({"genuine"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
