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

void PlainMaskedPopcount(benchmark::State& state) {
  const Gallery& g = TheGallery();
  const uint8_t* probe = g.probe.data();
  size_t index = 0;
  for (auto _ : state) {
    const uint8_t* code = &g.plain[index * kHalf];
    uint64_t compared = 0, differing = 0;
    for (int w = 0; w < 256; w += 8) {
      const uint64_t mask = Load(probe + 256 + w) & Load(code + 256 + w);
      compared += uint64_t(__builtin_popcountll(mask));
      differing += uint64_t(__builtin_popcountll((Load(probe + w) ^ Load(code + w)) & mask));
    }
    benchmark::DoNotOptimize(compared);
    benchmark::DoNotOptimize(differing);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(PlainMaskedPopcount);

void FastKernel(benchmark::State& state) {
  const Gallery& g = TheGallery();
  const auto mode = int32_t(state.range(0));
  const auto radius = int32_t(state.range(1));
  HalvekMatchRequest request{nullptr, kHalf, 1, 0, radius, mode};
  HalvekMatchResult result{};
  size_t index = 0;
  for (auto _ : state) {
    request.code = const_cast<uint8_t*>(&g.rearranged[index * kHalf]);
    HalvekDLLRecogRearrangedIriscode(&g.loaded, &request, &result);
    benchmark::DoNotOptimize(result);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(FastKernel)->ArgNames({"mode", "radius"})->Args({8, 3})->Args({8, 10})->Args({4, 3})->Args({4, 10})
    ->Args({2, 3})->Args({2, 10});

void ExhaustiveKernel(benchmark::State& state) {
  const Gallery& g = TheGallery();
  const auto radius = int32_t(state.range(0));
  HalvekMatchRequest request{nullptr, kHalf, 1, 0, radius, 0};
  HalvekMatchResult result{};
  size_t index = 0;
  for (auto _ : state) {
    request.code = const_cast<uint8_t*>(&g.plain[index * kHalf]);
    HalvekDLLRecogIriscode(&g.loaded, &request, &result);
    benchmark::DoNotOptimize(result);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Five candidates per coarse position, 2r + 1 positions.
  state.counters["alignments"] =
      benchmark::Counter(double(state.iterations()) * 5 * (2 * radius + 1), benchmark::Counter::kIsRate);
}
BENCHMARK(ExhaustiveKernel)->ArgName("radius")->Arg(3)->Arg(10);

void MatchAndAccumBits64Loop(benchmark::State& state) {
  const Gallery& g = TheGallery();
  const uint8_t* probe = g.probe.data();
  size_t index = 0;
  for (auto _ : state) {
    const uint8_t* code = &g.plain[index * kHalf];
    uint64_t compared = 0, differing = 0;
    for (int w = 0; w < 256; w += 8) HalvekDLLMatchAndAccumBits64(probe + w, code + w, &compared, &differing);
    benchmark::DoNotOptimize(compared);
    benchmark::DoNotOptimize(differing);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(MatchAndAccumBits64Loop);

}  // namespace
