// Matching throughput over 100,000 random gallery halves (51 MB, beyond the
// caches, as in 1:N identification). The plain masked popcount loop is the
// reference: one 2048-bit masked comparison per gallery code. Rates are
// comparisons a second (items); the exhaustive kernel also reports candidate
// alignments a second (five candidates per coarse position).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "CodeLayout.h"
#include "Orlec2007.h"

namespace {

constexpr int kGallerySize = 100000;
constexpr int kHalf = 512;

struct Gallery {
  std::vector<uint8_t> plain;
  std::vector<uint8_t> rearranged;
  std::vector<uint8_t> probe;
  HalvekIrisProbe loaded{};

  Gallery() : plain(size_t(kGallerySize) * kHalf), rearranged(plain.size()), probe(kHalf) {
    std::mt19937_64 random(77);
    auto fill = [&](uint8_t* halfA) {
      for (int i = 0; i < kHalf; i += 8) {
        uint64_t word = random();
        if (i >= 256) word |= random() | random();  // masks mostly usable
        std::memcpy(halfA + i, &word, 8);
      }
    };
    fill(probe.data());
    for (int g = 0; g < kGallerySize; ++g) {
      fill(&plain[size_t(g) * kHalf]);
      orlec::RearrangeIriscode(&plain[size_t(g) * kHalf], &rearranged[size_t(g) * kHalf]);
    }
    HalvekIrisCode code{};
    code.code = probe.data();
    code.length = kHalf;
    HalvekDLLRecogLoadIrisProbe(&code, &loaded);
  }
  ~Gallery() { HalvekDLLRecogDestroyIrisProbe(&loaded); }
};

const Gallery& TheGallery() {
  static const Gallery gallery;
  return gallery;
}

inline uint64_t Load(const uint8_t* bytesA) {
  uint64_t word;
  std::memcpy(&word, bytesA, 8);
  return word;
}

// One unrotated comparison of the probe with each gallery code in turn: the
// counting function gets the probe, the gallery code and both counters.
template <typename CountHalf>
void CountAll(benchmark::State& state, CountHalf countA) {
  const Gallery& g = TheGallery();
  size_t index = 0;
  for (auto _ : state) {
    uint64_t compared = 0, differing = 0;
    countA(g.probe.data(), &g.plain[index * kHalf], compared, differing);
    benchmark::DoNotOptimize(compared);
    benchmark::DoNotOptimize(differing);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void PlainMaskedPopcount(benchmark::State& state) {
  CountAll(state, [](const uint8_t* probe, const uint8_t* code, uint64_t& compared, uint64_t& differing) {
    for (int w = 0; w < 256; w += 8) {
      const uint64_t mask = Load(probe + 256 + w) & Load(code + 256 + w);
      compared += uint64_t(__builtin_popcountll(mask));
      differing += uint64_t(__builtin_popcountll((Load(probe + w) ^ Load(code + w)) & mask));
    }
  });
}
BENCHMARK(PlainMaskedPopcount);

using Comparison = int32_t (*)(const HalvekIrisProbe*, const HalvekMatchRequest*, HalvekMatchResult*);

// One comparison an iteration, walking the gallery.
void CompareAll(benchmark::State& state, const std::vector<uint8_t>& codesA, HalvekMatchRequest requestA,
                Comparison compareA) {
  const Gallery& g = TheGallery();
  HalvekMatchResult result{};
  size_t index = 0;
  for (auto _ : state) {
    requestA.code = const_cast<uint8_t*>(&codesA[index * kHalf]);
    compareA(&g.loaded, &requestA, &result);
    benchmark::DoNotOptimize(result);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void FastKernel(benchmark::State& state) {
  const auto mode = int32_t(state.range(0));
  const auto radius = int32_t(state.range(1));
  CompareAll(state, TheGallery().rearranged, {nullptr, kHalf, 1, 0, radius, mode}, HalvekDLLRecogRearrangedIriscode);
}
BENCHMARK(FastKernel)
    ->ArgNames({"mode", "radius"})
    ->Args({8, 3})
    ->Args({8, 10})
    ->Args({4, 3})
    ->Args({4, 10})
    ->Args({2, 3})
    ->Args({2, 10});

void ExhaustiveKernel(benchmark::State& state) {
  const auto radius = int32_t(state.range(0));
  CompareAll(state, TheGallery().plain, {nullptr, kHalf, 1, 0, radius, 0}, HalvekDLLRecogIriscode);
  // Five candidates per coarse position, 2r + 1 positions.
  state.counters["alignments"] =
      benchmark::Counter(double(state.iterations()) * 5 * (2 * radius + 1), benchmark::Counter::kIsRate);
}
BENCHMARK(ExhaustiveKernel)->ArgName("radius")->Arg(3)->Arg(10);

void MatchAndAccumBits64Loop(benchmark::State& state) {
  CountAll(state, [](const uint8_t* probe, const uint8_t* code, uint64_t& compared, uint64_t& differing) {
    for (int w = 0; w < 256; w += 8) HalvekDLLMatchAndAccumBits64(probe + w, code + w, &compared, &differing);
  });
}
BENCHMARK(MatchAndAccumBits64Loop);

}  // namespace
