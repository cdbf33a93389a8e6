// One matching run on the face crop: a global move over the whole image
// (step 1), a scale move of 5 trials (translation distance 2) and a local
// move (distance 2), on a 48-node graph of absPhase 5 x 8 jets; beside it a
// plain FFTW Gabor pass over the same crop (one forward FFT, per kernel a
// product, an inverse FFT and the magnitudes), with FFTW_MEASURE plans.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../common/FftwGaborPass.h"
#include "EGM/EGMatch.h"
#include "EGMatchFaceCrops.h"

namespace {

using egmtest::FaceCrops;
constexpr unsigned sizeC = FaceCrops::sizeC, nC = sizeC * sizeC, kC = 40;

struct Scene {
  FaceCrops crops;
  wtimg::ByteImage image = crops.crop({7, -5}, 1.0f);
  std::unique_ptr<kqfea::FeatureImage> features = crops.features(image);
  std::unique_ptr<kqegm::MatchGraph2D> graph = FaceCrops::graph(*crops.features(crops.crop({0, 0}, 1.0f)));
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_MatchMoves(benchmark::State& state) {
  if (const std::string missing = platform::testsupport::missingSampleData(FaceCrops::photoPath()); !missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  Scene& s = scene();
  for (auto _ : state) {
    kqegm::MatchGraph2D graph(*s.graph);
    kqegm::EGMatch matcher;
    matcher.setFeatureImage(s.features.get());
    matcher.setGraph(&graph, nullptr);
    kqegm::GlobalMoveParams global;
    matcher.globalMove(&global);
    kqegm::ScaleMoveParams scale;
    scale.minScaleXM = 0.9f;
    scale.maxScaleXM = 1.101f;
    scale.stepWidthXM = 0.05f;
    scale.distanceXM = scale.distanceYM = 2;
    matcher.scaleMove(&scale);
    kqegm::LocalMoveParams local;
    local.distanceXM = local.distanceYM = 2;
    benchmark::DoNotOptimize(matcher.localMove(&local));
  }
}
BENCHMARK(BM_MatchMoves)->Unit(benchmark::kMillisecond);


void BM_FftwGaborPass(benchmark::State& state) {
  if (const std::string missing = platform::testsupport::missingSampleData(FaceCrops::photoPath()); !missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  const wtimg::ByteImage& image = scene().image;
  const kqfea::GaborKernelBank bank =
      kqfea::computeFrequKernels(sizeC, sizeC, 5, 8, 1, 1.5707963f, 0.70710678f, 6.2831853f, nullptr, nullptr);
  FftwBuffers fftw(sizeC);
  std::vector<float> magnitudes(std::size_t(kC) * nC);
  const float scale = 1.0f / float(nC);
  for (auto _ : state) {
    for (unsigned p = 0; p < nC; ++p) fftw.image[p][0] = image.pixelPtr()[p], fftw.image[p][1] = 0.0f;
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
    }
    benchmark::DoNotOptimize(magnitudes.data());
  }
}
BENCHMARK(BM_FftwGaborPass)->Unit(benchmark::kMillisecond);

}  // namespace
