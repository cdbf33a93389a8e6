// Finger scale normalisation of the 800 x 768 rolled exemplar (method 97,
// word 3065, as the fingerprint locator calls it) next to the bare cost of
// its block transforms: 4,095 forward 32 x 32 complex FFTs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging-toolkit/FingerSegmentation.h"
#include "platform/ipp/fft.h"

namespace {

// Measures the segmenter on one real print and, separately, its transforms on made-up data, so
// that the second time can be read as a lower bound for the first. The image is loaded before the
// timed loop, which keeps file access out of the figure. A failed load comes back as an image of
// width 0, and the benchmark then reports itself as skipped.
struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Grey exemplar() {
  std::ifstream in(STATION_EXEMPLAR, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Grey image;
  in >> magic >> image.width >> image.height >> maxValue;
  // Consumes the single whitespace byte after the header; left in place, it would shift the pixels
  // by one.
  in.get();
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  in.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
  // A short read also ends here, so no half-filled image reaches the segmenter.
  if (!in) image = Grey{};
  return image;
}

void BM_FingerScaleNormalisation(benchmark::State& state) {
  const Grey image = exemplar();
  if (image.width == 0) {
    state.SkipWithError("exemplar not found: " STATION_EXEMPLAR);
    return;
  }
  for (auto _ : state) {
    std::uint8_t* out = nullptr;
    int width = 0, height = 0;
    imgtk::segmentFingerImage(image.pixels.data(), image.width, image.height, 500.0f, &out, &width, &height, 97, 3065,
                              0, nullptr);
    benchmark::DoNotOptimize(out);
    // The caller owns the returned array, so its release is part of the measured time.
    delete[] out;
  }
}
BENCHMARK(BM_FingerScaleNormalisation)->Unit(benchmark::kMillisecond);

void BM_BlockFfts(benchmark::State& state) {
  std::unique_ptr<platform::ipp::Fft2D> plan;
  // The sizes are given as powers of two: 2^5 = 32 points a side, as in the buffers below.
  platform::ipp::Fft2D::Create(5, 5, platform::ipp::FftScaling::kNone, &plan);
  std::vector<platform::ipp::Complex32f> block(32 * 32), spectrum(32 * 32);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = {float(i % 7), 0.0f};
  // The row step counts bytes, not elements: 32 values of 8 bytes make 256.
  constexpr int stepC = 32 * int(sizeof(platform::ipp::Complex32f));
  for (auto _ : state) {
    for (int k = 0; k < 4095; ++k) plan->Forward(block.data(), stepC, spectrum.data(), stepC);
    benchmark::DoNotOptimize(spectrum.data());
  }
}
BENCHMARK(BM_BlockFfts)->Unit(benchmark::kMillisecond);

}  // namespace
