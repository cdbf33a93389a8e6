// Costs of the heavier primitives, each beside its reference: a memcpy of the
// bytes the primitive writes, and for the FFT a plan that FFTW measured.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/ipp/fft.h"
#include "platform/ipp/filters.h"
#include "platform/ipp/geometry.h"

namespace {

using namespace platform::ipp;

std::vector<float> Noise(std::size_t n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-1, 1);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

void BM_Fft256BothWays(benchmark::State& state) {
  std::unique_ptr<Fft2D> fft;
  Fft2D::Create(8, 8, FftScaling::kInverseByN, &fft);
  std::vector<float> raw = Noise(2 * 256 * 256);
  std::vector<Complex32f> data(256 * 256);
  std::memcpy(static_cast<void*>(data.data()), raw.data(), raw.size() * 4);
  for (auto _ : state) {
    fft->Forward(data.data(), 256 * 8, data.data(), 256 * 8);
    fft->Inverse(data.data(), 256 * 8, data.data(), 256 * 8);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_Fft256BothWays);

void BM_FftwMeasured256BothWays(benchmark::State& state) {
  fftwf_complex* data = fftwf_alloc_complex(256 * 256);
  fftwf_plan forward = fftwf_plan_dft_2d(256, 256, data, data, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan inverse = fftwf_plan_dft_2d(256, 256, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  std::vector<float> raw = Noise(2 * 256 * 256);
  std::memcpy(data, raw.data(), raw.size() * 4);
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(inverse);
    benchmark::DoNotOptimize(data);
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(data);
}
BENCHMARK(BM_FftwMeasured256BothWays);

void BM_CubicRotation1920x1080Rgb(benchmark::State& state) {
  std::vector<std::uint8_t> src(1920 * 1080 * 3, 100), dst(src.size());
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    Rotate(Whole(Packed<const std::uint8_t>(src.data(), 1920, 1080, 3)), Whole(Packed(dst.data(), 1920, 1080, 3)), 7.5,
           960, 540, kCubic);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_CubicRotation1920x1080Rgb)->Unit(benchmark::kMillisecond);

void BM_Memcpy1920x1080Rgb(benchmark::State& state) {
  std::vector<std::uint8_t> src(1920 * 1080 * 3, 100), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Memcpy1920x1080Rgb)->Unit(benchmark::kMillisecond);

void BM_Box17x17On1024Floats(benchmark::State& state) {
  constexpr int n = 1024 + 16;
  std::vector<float> src = Noise(n * n), dst(1024 * 1024);
  for (auto _ : state) {
    BoxMean(View<const float>{Packed<const float>(src.data(), n, n), {8, 8, 1024, 1024}}, Whole(Packed(dst.data(), 1024, 1024)),
            {17, 17}, {8, 8});
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Box17x17On1024Floats)->Unit(benchmark::kMillisecond);

void BM_Memcpy1024Floats(benchmark::State& state) {
  std::vector<float> src = Noise(1024 * 1024), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Memcpy1024Floats)->Unit(benchmark::kMillisecond);

}  // namespace
