// One image, one core: the left four-finger slap fgp14 of the ten-print card
// (1608 x 1000, 500 ppi). The engine's own segmentation next to a plain sum
// of the same pixels (the cost of reading the image once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "FylgorSlapSegm.h"
#include "wsq/Wsq.h"

namespace {

const wsq::DecodedImage& slap() {
  static const wsq::DecodedImage image = [] {
    const std::string path = std::string(STATION_SHARED_DATA_DIR) +
                             "/fingerprint/nist_an2k_samples/tpcard_extracted/fgp14_L_four_finger_slap.wsq";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return wsq::decode(bytes);
  }();
  return image;
}

void BM_SegmentSlapCVA(benchmark::State& stateA) {
  const auto& image = slap();
  const SlapImage record{image.width, image.height, 500, image.pixels.data()};
  int count = 0, boxes[32], codes[4], scores[4], slapScore = 0, hand = 0;
  float angle = 0.0f;
  for (auto _ : stateA) {
    const int code = SegmentSlapCVA(&record, 45, 2, 0, 0, 0, &count, boxes, codes, scores, &slapScore, nullptr, &hand,
                                    &angle);
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(boxes);
  }
  stateA.counters["fingers"] = count;
}
BENCHMARK(BM_SegmentSlapCVA)->Unit(benchmark::kMillisecond);

void BM_PixelSum(benchmark::State& stateA) {
  const auto& image = slap();
  for (auto _ : stateA) {
    const std::uint64_t sum = std::accumulate(image.pixels.begin(), image.pixels.end(), std::uint64_t(0));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PixelSum)->Unit(benchmark::kMillisecond);

}  // namespace
