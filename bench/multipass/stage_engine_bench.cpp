// Iris stage engine throughput over 100,000 random gallery codes (51 MB,
// beyond the caches, as in 1:N identification), laid out as the stage memory
// holds them: 512-byte slots in one 16-byte-aligned block. The plain masked
// popcount loop is the reference: one full 2048-bit masked comparison per
// gallery code, no rotations. Rates are comparisons a second on one core
// (items); the engines search rotations 7 to 13 with their early rejection.
#include <benchmark/benchmark.h>

#include "framework/StageMatchEngine_Base.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

using wtidy::StageMatchEngine_Base;

constexpr int kGallerySize = 100000;
constexpr unsigned kHalf = 512;

struct FreeDeleter {
  void operator()(unsigned char* dataA) const { std::free(dataA); }
};

struct Gallery {
  std::unique_ptr<unsigned char, FreeDeleter> codes{
      static_cast<unsigned char*>(std::aligned_alloc(16, size_t(kGallerySize) * kHalf))};
  unsigned char probe[kHalf];

  Gallery() {
    std::mt19937_64 random(77);
    auto fill = [&](unsigned char* halfA) {
      for (unsigned i = 0; i < kHalf; i += 8) {
        uint64_t word = random();
        if (i >= 256) word |= random() | random();  // masks mostly usable
        std::memcpy(halfA + i, &word, 8);
      }
    };
    fill(probe);
    for (int g = 0; g < kGallerySize; ++g) fill(code(g));
  }
  unsigned char* code(int indexA) const { return codes.get() + size_t(indexA) * kHalf; }
};

const Gallery& TheGallery() {
  static const Gallery gallery;
  return gallery;
}

inline uint64_t Load(const unsigned char* bytesA) {
  uint64_t word;
  std::memcpy(&word, bytesA, 8);
  return word;
}

void PlainMaskedPopcount(benchmark::State& state) {
  const Gallery& g = TheGallery();
  int index = 0;
  for (auto _ : state) {
    const unsigned char* code = g.code(index);
    uint64_t compared = 0, differing = 0;
    for (int w = 0; w < 256; w += 8) {
      const uint64_t mask = Load(g.probe + 256 + w) & Load(code + 256 + w);
      compared += uint64_t(__builtin_popcountll(mask));
      differing += uint64_t(__builtin_popcountll((Load(g.probe + w) ^ Load(code + w)) & mask));
    }
    benchmark::DoNotOptimize(compared);
    benchmark::DoNotOptimize(differing);
    if (++index == kGallerySize) index = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(PlainMaskedPopcount);

// One match call of the engine an iteration, walking the gallery.
void EngineMatch(benchmark::State& state, wtidy::Algorithm algorithmA) {
  const Gallery& g = TheGallery();
  const auto engine = StageMatchEngine_Base::createStageEngine(wtidy::iris, wtidy::irisLeft, algorithmA);
  engine->setParameter(wtidy::irisSearchModeKey, 8);
  engine->setParameter(wtidy::irisRotationToleranceKey, int(state.range(0)));
  engine->setProbeForIdentification(g.probe, kHalf);
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->match(g.code(index), kHalf));
    if (++index == kGallerySize) index = 0;
  }
  engine->releaseProbe();
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void IrisWordMatcher(benchmark::State& state) { EngineMatch(state, wtidy::cldIrisHalvekSdk); }
BENCHMARK(IrisWordMatcher)->ArgName("tolerance")->Arg(3)->Arg(10);

void IrisTwoPassMatcher(benchmark::State& state) { EngineMatch(state, wtidy::orlec2010); }
BENCHMARK(IrisTwoPassMatcher)->ArgName("tolerance")->Arg(3)->Arg(4);

}  // namespace
