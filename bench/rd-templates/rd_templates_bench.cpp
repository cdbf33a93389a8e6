// One core: BFft2D::forward on a 256 x 256 complex image next to an FFTW
// fftwf 2-D plan of the same size, and a 7-tap BSeparableFilter on a
// 2048 x 2048 float image next to memcpy of its pixels. The filter returns
// a new image each time, so the fair copy is the one into a fresh image
// from the same allocator (memcpyFresh2048); memcpy2048 copies into a
// buffer that is already mapped.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "rd/BFft.h"
#include "rd/BSeparableFilter.h"

namespace {

RD::BComplexImage randomComplex(int w, int h) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  RD::BComplexImage image(w, h);
  for (int i = 0; i < w * h; ++i) image.data()[i] = {uniform(random), uniform(random)};
  return image;
}

RD::BImage<float> randomImage(int w, int h) {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> uniform(0.0f, 255.0f);
  RD::BImage<float> image(w, h);
  for (int i = 0; i < w * h; ++i) image.data()[i] = uniform(random);
  return image;
}

void fft2dOwn(benchmark::State& state) {
  const RD::BComplexImage in = randomComplex(256, 256);
  RD::BComplexImage out(256, 256);
  RD::BFft2D fft(256, 256);
  for (auto _ : state) {
    fft.forward(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(fft2dOwn)->Unit(benchmark::kMicrosecond);

void fft2dFftw(benchmark::State& state) {
  const RD::BComplexImage source = randomComplex(256, 256);
  auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * 256 * 256));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * 256 * 256));
  const fftwf_plan plan = fftwf_plan_dft_2d(256, 256, in, out, FFTW_FORWARD, FFTW_MEASURE);
  std::memcpy(in, source.data(), sizeof(fftwf_complex) * 256 * 256);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(fft2dFftw)->Unit(benchmark::kMicrosecond);

void separableFilter7(benchmark::State& state) {
  const RD::BImage<float> image = randomImage(2048, 2048);
  RD::BSeparableFilter filter;
  filter.init(0, 0, 1.2f, 1.2f, 7, 0.0f, 0);
  for (auto _ : state) benchmark::DoNotOptimize(filter.apply(image).data());
}
BENCHMARK(separableFilter7)->Unit(benchmark::kMillisecond);

void memcpy2048(benchmark::State& state) {
  const RD::BImage<float> image = randomImage(2048, 2048);
  std::vector<float> copy(2048 * 2048);
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), copy.size() * sizeof(float));
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(memcpy2048)->Unit(benchmark::kMillisecond);

void memcpyFresh2048(benchmark::State& state) {
  const RD::BImage<float> image = randomImage(2048, 2048);
  for (auto _ : state) {
    RD::BImage<float> copy(2048, 2048);
    std::memcpy(copy.data(), image.data(), sizeof(float) * 2048 * 2048);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(memcpyFresh2048)->Unit(benchmark::kMillisecond);

}  // namespace
