// The frequency-domain Gabor transform (feature image "abs" and "absPhase"),
// the pyramidal transform's jets at 48 points,
// next to a plain FFTW convolution of the same kernels: one forward FFT, per
// kernel a product, an inverse FFT, magnitudes / N (and atan2f phases), and
// the same per-pixel jet layout. The reference uses FFTW_MEASURE 2-D plans,
// which the transform cannot (its results must repeat bit for bit).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "../common/FftwGaborPass.h"
#include "CvaImage/ByteImage.h"
#include "Feature/SharedBuffer.h"
#include "Feature/FeatureImage.h"
#include "Feature/GaborTransform.h"
#include "Feature/PyramidalTransform.h"
#include "platform/ipp/fft.h"

namespace {

constexpr unsigned sizeC = 256, nFC = 5, nOC = 8, kC = nFC * nOC, nC = sizeC * sizeC;
constexpr float kMaxC = 1.5707963f, factorC = 0.70710678f, sigmaC = 6.2831853f;

wtimg::ByteImage benchImage() {
  std::mt19937 random(256);
  std::vector<std::uint8_t> bytes(nC);
  for (auto& b : bytes) b = std::uint8_t(random());
  return wtimg::ByteImage(sizeC, sizeC, 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
}

void BM_GaborFeatureImage(benchmark::State& state) {
  const int type = int(state.range(0));
  kqegm::SharedBuffer buffer;
  kqfea::GaborTransform transform(sizeC, sizeC, nFC, nOC, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  kqfea::FeatureImage features(type, sizeC, sizeC, nFC, nOC);
  const wtimg::ByteImage image = benchImage();
  for (auto _ : state) {
    transform.transform(image, features);
    benchmark::DoNotOptimize(features.data());
  }
  state.SetLabel(type == kqfea::absC ? "abs" : "absPhase");
}
BENCHMARK(BM_GaborFeatureImage)->Arg(kqfea::absC)->Arg(kqfea::absPhaseC)->Unit(benchmark::kMillisecond);


void BM_FftwConvolution(benchmark::State& state) {
  const bool withPhase = state.range(0) == kqfea::absPhaseC;
  const kqfea::GaborKernelBank bank =
      kqfea::computeFrequKernels(sizeC, sizeC, nFC, nOC, 1, kMaxC, factorC, sigmaC, nullptr, nullptr);
  FftwBuffers fftw(sizeC);
  const wtimg::ByteImage image = benchImage();
  std::vector<float> magnitudes(std::size_t(kC) * nC), phases(withPhase ? magnitudes.size() : 0);
  const std::size_t length = withPhase ? 2 * kC : kC;
  std::vector<float> jets(length * nC);
  const float scale = 1.0f / float(nC);
  for (auto _ : state) {
    for (unsigned p = 0; p < nC; ++p) fftw.image[p][0] = image.bytePixelPtr()[p], fftw.image[p][1] = 0.0f;
    fftwf_execute(fftw.forward);
    for (unsigned i = 0; i < kC; ++i) {
      const auto& kernel = bank.kernels[i];
      for (unsigned p = 0; p < nC; ++p) {
        const float re = fftw.spectrum[p][0], im = fftw.spectrum[p][1];
        fftw.product[p][0] = re * kernel[p].re - im * kernel[p].im;
        fftw.product[p][1] = re * kernel[p].im + im * kernel[p].re;
      }
      fftwf_execute(fftw.inverse);
      float* magnitude = magnitudes.data() + std::size_t(i) * nC;
      for (unsigned p = 0; p < nC; ++p)
        magnitude[p] = std::sqrt(fftw.response[p][0] * fftw.response[p][0] + fftw.response[p][1] * fftw.response[p][1]) * scale;
      if (!withPhase) continue;
      float* phase = phases.data() + std::size_t(i) * nC;
      for (unsigned p = 0; p < nC; ++p) phase[p] = atan2f(fftw.response[p][1], fftw.response[p][0]);
    }
    for (unsigned start = 0; start < nC; start += 256)
      for (unsigned i = 0; i < kC; ++i) {
        for (unsigned p = start; p < start + 256; ++p) jets[p * length + i] = magnitudes[std::size_t(i) * nC + p];
        if (!withPhase) continue;
        for (unsigned p = start; p < start + 256; ++p) jets[p * length + kC + i] = phases[std::size_t(i) * nC + p];
      }
    benchmark::DoNotOptimize(jets.data());
  }
  state.SetLabel(withPhase ? "absPhase" : "abs");
}
BENCHMARK(BM_FftwConvolution)->Arg(kqfea::absC)->Arg(kqfea::absPhaseC)->Unit(benchmark::kMillisecond);

// Pyramidal jets at 48 points of the same image and bank (shifts 1, 1, 2, 2, 3):
// one full forward FFT and 40 patch inverses of at most 128 x 128.
void BM_PyramidalJets48(benchmark::State& state) {
  std::vector<float> sigmas(nFC, sigmaC), ks;
  for (unsigned f = 0; f < nFC; ++f) ks.push_back(kMaxC * std::pow(factorC, float(f)));
  const std::vector<int> shifts{1, 1, 2, 2, 3};
  kqegm::SharedBuffer buffer;
  kqfea::PyramidalTransform transform(sizeC, sizeC, nFC, nOC, 0, 0, 0, &sigmas, &ks, &shifts, &buffer);
  std::vector<wtimg::Point2DT<int>> points;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) points.push_back({40 + 24 * x, 50 + 30 * y});
  std::vector<float> out(points.size() * kC);
  const wtimg::ByteImage image = benchImage();
  for (auto _ : state) {
    transform.transform(image, points, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PyramidalJets48)->Unit(benchmark::kMillisecond);

// The 40 inverse transforms alone: FFTW_MEASURE plan against the layer's repeatable one.
void BM_FftwMeasuredInverses40(benchmark::State& state) {
  FftwBuffers fftw(sizeC);
  for (unsigned p = 0; p < nC; ++p) fftw.product[p][0] = float(p % 255), fftw.product[p][1] = 0.0f;
  for (auto _ : state)
    for (unsigned i = 0; i < kC; ++i) fftwf_execute(fftw.inverse);
}
BENCHMARK(BM_FftwMeasuredInverses40)->Unit(benchmark::kMillisecond);

void BM_LayerInverses40(benchmark::State& state) {
  std::unique_ptr<platform::ipp::Fft2D> fft;
  platform::ipp::Fft2D::Create(8, 8, platform::ipp::FftScaling::kInverseByN, &fft);
  std::vector<platform::ipp::Complex32f> product(nC), response(nC);
  for (unsigned p = 0; p < nC; ++p) product[p].re = float(p % 255);
  for (auto _ : state)
    for (unsigned i = 0; i < kC; ++i) fft->Inverse(product.data(), sizeC * 8, response.data(), sizeC * 8);
}
BENCHMARK(BM_LayerInverses40)->Unit(benchmark::kMillisecond);

}  // namespace
