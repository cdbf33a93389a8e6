// Both matchers of engine 7 on the ten-print card's own templates, one core:
// MatchPair comparisons (set records, hull maps on both sides) and two-way
// comparator Match calls per second, genuine (rolled against its plain
// impression) and impostor (against the other fingers' plain prints) apart;
// and RqMmatch of type-0 templates, the entry point's 1:1 rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <numeric>

#include "CardPrints.h"
#include "finger7/MinutiaMatcher.h"
#include "finger7/VuntaComparator.h"
#include "RqM.h"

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

namespace {

// The card's prints as type-0 templates of the entry point's own extraction.
struct EntryCard {
  std::array<Bytes, kFingers> rolled, plain;
  std::string missing;
};

const EntryCard& TypeZeroCard() {
  static const EntryCard out = [] {
    EntryCard e;
    const Card& card = WholeCard();
    if (!card.missing.empty()) return e.missing = card.missing, e;
    RqMContext* ctx = nullptr;
    if (RqMinitSDK(&ctx) != 0) return e.missing = "no engine context", e;
    for (int f = 0; f < kFingers; ++f) {
      e.rolled[std::size_t(f)] = Processed(ctx, card.rolledImage[std::size_t(f)], 0, f + 1);
      e.plain[std::size_t(f)] = Processed(ctx, card.plainImage[std::size_t(f)], 0, f + 1);
      if (e.rolled[std::size_t(f)].empty() || e.plain[std::size_t(f)].empty())
        e.missing = "finger " + std::to_string(f + 1) + " gave no type-0 template";
    }
    RqMcloseSDK(&ctx);
    return e;
  }();
  return out;
}

// RqMmatch (load and match) of every rolled print against every plain one,
// genuine and impostor apart. "digest" is an FNV-1a hash of the three scores'
// bits over the pairs in order: equal digests, equal scores.
void CardRqMmatch(benchmark::State& state) {
  const EntryCard& card = TypeZeroCard();
  if (!card.missing.empty()) return state.SkipWithError(card.missing.c_str());
  const bool genuine = state.range(0) != 0;
  RqMContext* ctx = nullptr;
  if (RqMinitSDK(&ctx) != 0) return state.SkipWithError("no engine context");
  std::size_t comparisons = 0;
  std::uint32_t digest = 2166136261u;
  for (auto _ : state) {
    digest = 2166136261u;
    for (int r = 0; r < kFingers; ++r)
      for (int p = 0; p < kFingers; ++p) {
        if ((r == p) != genuine) continue;
        std::array<float, 3> s{};
        const int rc = RqMmatch(ctx, card.rolled[std::size_t(r)].data(), 0, card.plain[std::size_t(p)].data(), 0,
                                &s[0], &s[1], &s[2]);
        for (float v : s) {
          std::uint32_t bits = 0;
          std::memcpy(&bits, &v, sizeof bits);
          for (int b = 0; b < 32; b += 8) digest = (digest ^ ((bits >> b) & 0xFF)) * 16777619u;
        }
        digest = (digest ^ std::uint32_t(rc & 0xFF)) * 16777619u;
        ++comparisons;
      }
  }
  state.counters["digest"] = double(digest);
  state.counters["comparisons/s"] = benchmark::Counter(double(comparisons), benchmark::Counter::kIsRate);
  RqMcloseSDK(&ctx);
}
BENCHMARK(CardRqMmatch)->ArgNames({"genuine"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
