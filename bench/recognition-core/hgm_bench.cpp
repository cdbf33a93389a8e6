// The HGM engine: template creation beside a plain Gabor pass of its 40
// kernels (FFTW_MEASURE plans: one forward transform, per kernel a product,
// an inverse transform and magnitudes), and its matchers beside their
// kernels alone (signed-byte and float dot products, XOR popcount).
#include <initializer_list>

#include "../common/FftwGaborPass.h"
#include "FaceHGM/FaceHGM.h"
#include "recognition/SubspaceProjection.h"
#include "rd/BKernels.h"

#include "CvaImage/ByteImage.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> faceBytes() {
  std::mt19937 rng(256);
  std::vector<unsigned char> bytes(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      bytes[size_t(y * 256 + x)] =
          static_cast<unsigned char>(128 + 80 * std::sin(x * 0.07) * std::cos(y * 0.05) + int(rng() % 30) - 15);
  return bytes;
}

// An engine of the given type with identity score maps and one identity set
// of projection matrices.
std::unique_ptr<RD::FaceHGM> engine(const char* type) {
  const fs::path dir = fs::temp_directory_path() / "hgm-bench-maps";
  fs::create_directories(dir);
  for (const char* name : {"mapHGM.dat", "mapHGMFloat.dat", "mapHGMFloatRea.dat", "mapLDA.dat"})
    std::ofstream(dir / name) << "-100 -100 1\n0 0 1\n100 100 1\n";
  auto e = std::make_unique<RD::FaceHGM>(dir.string() + "/", "none", "", "", false, type);
  RD::HgmPyrAdaptation& a = e->adaptation;
  const int parts = a.nStandardParts + a.nRearrangedParts;
  a.addEmptyMatrixSet(parts + 1);
  for (int q = 0; q < parts; ++q) {
    const int n = q < a.nStandardParts ? a.partLength
                                       : a.nStandardParts * a.levelSizes[size_t((q - a.nStandardParts) / a.levelStride)];
    RD::BMatrix<float> identity(n, n);
    std::fill_n(identity.data(), identity.size(), 0.0f);
    for (int i = 0; i < n; ++i) identity.set(i, i, 1.0f);
    RD::BVector<float> mean(n);
    mean.fill(0.0f);
    a.promats[0][size_t(q)] = identity;
    a.partMeans[0][size_t(q)] = mean;
  }
  return e;
}

RD::FaceHGMTemplate adapted(RD::FaceHGM& e, uint32_t seed) {
  std::vector<unsigned char> bytes = faceBytes();
  std::mt19937 rng(seed);
  for (auto& b : bytes) b = static_cast<unsigned char>(b ^ (rng() & 7));
  RD::FaceHGMTemplate t = e.getTemplate(RD::BImage<unsigned char>(bytes.data(), 256, 256));
  e.adapt(t);
  return t;
}

}  // namespace

static void BM_HgmCreateTemplate(benchmark::State& state) {
  const auto e = engine("float");
  const std::vector<unsigned char> bytes = faceBytes();
  const wtimg::ByteImage image(256, 256, 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
  for (auto _ : state) {
    unsigned char* blob = nullptr;
    unsigned size = 0;
    e->createTemplate(&image, nullptr, RD::FaceHGM::hgmPyrC, blob, size);
    delete[] blob;
  }
}
BENCHMARK(BM_HgmCreateTemplate)->Unit(benchmark::kMillisecond);

static void BM_FftwGaborPass40(benchmark::State& state) {
  constexpr unsigned sizeC = 256, nC = sizeC * sizeC, kernelsC = 40;
  FftwBuffers fftw(sizeC);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> kernels(size_t(kernelsC) * nC);
  for (float& k : kernels) k = u(rng);
  const std::vector<unsigned char> bytes = faceBytes();
  std::vector<float> magnitudes(size_t(kernelsC) * nC);
  for (auto _ : state) {
    for (unsigned p = 0; p < nC; ++p) fftw.image[p][0] = bytes[p], fftw.image[p][1] = 0.0f;
    fftwf_execute(fftw.forward);
    for (unsigned k = 0; k < kernelsC; ++k) {
      const float* kernel = kernels.data() + size_t(k) * nC;
      for (unsigned p = 0; p < nC; ++p) {
        fftw.product[p][0] = fftw.spectrum[p][0] * kernel[p];
        fftw.product[p][1] = fftw.spectrum[p][1] * kernel[p];
      }
      fftwf_execute(fftw.inverse);
      float* m = magnitudes.data() + size_t(k) * nC;
      for (unsigned p = 0; p < nC; ++p) m[p] = std::sqrt(fftw.response[p][0] * fftw.response[p][0] + fftw.response[p][1] * fftw.response[p][1]);
    }
    benchmark::DoNotOptimize(magnitudes.data());
  }
}
BENCHMARK(BM_FftwGaborPass40)->Unit(benchmark::kMillisecond);

static void BM_HgmMatchByte(benchmark::State& state) {
  const auto e = engine("byte");
  const RD::FaceHGMTemplate a = adapted(*e, 1), b = adapted(*e, 2);
  for (auto _ : state) benchmark::DoNotOptimize(e->match(a, b));
}
BENCHMARK(BM_HgmMatchByte);

static void BM_SignedByteDot11200(benchmark::State& state) {
  const auto e = engine("byte");
  const RD::FaceHGMTemplate a = adapted(*e, 1), b = adapted(*e, 2);
  for (auto _ : state) benchmark::DoNotOptimize(RD::dotProductSignedByte(a.byteTemplate.data(), b.byteTemplate.data(), 11200));
}
BENCHMARK(BM_SignedByteDot11200);

static void BM_HgmMatchFloat(benchmark::State& state) {
  const auto e = engine("float");
  const RD::FaceHGMTemplate a = adapted(*e, 1), b = adapted(*e, 2);
  for (auto _ : state) benchmark::DoNotOptimize(e->match(a, b));
}
BENCHMARK(BM_HgmMatchFloat);

static void BM_FloatDot11200(benchmark::State& state) {
  const auto e = engine("float");
  const RD::FaceHGMTemplate a = adapted(*e, 1), b = adapted(*e, 2);
  for (auto _ : state) benchmark::DoNotOptimize(RD::dotProductFloat(a.floatTemplate.data(), b.floatTemplate.data(), 11200));
}
BENCHMARK(BM_FloatDot11200);

static void BM_HgmMatchBit(benchmark::State& state) {
  const auto e = engine("bit");
  RD::FaceHGMTemplate a = adapted(*e, 1), b = adapted(*e, 2);
  std::vector<unsigned char> ba(1920), bb(1920);
  a.getData(e.get(), ba.data());
  b.getData(e.get(), bb.data());
  const RD::FaceHGMTemplate x(ba.data(), 1920, e.get()), y(bb.data(), 1920, e.get());
  for (auto _ : state) benchmark::DoNotOptimize(e->match(x, y));
}
BENCHMARK(BM_HgmMatchBit);

static void BM_XorPopcount1400(benchmark::State& state) {
  const auto e = engine("bit");
  const RD::FaceHGMTemplate a = adapted(*e, 1), b = adapted(*e, 2);
  std::vector<uint64_t> wa(175), wb(175);
  std::memcpy(wa.data(), a.bitTemplate.data(), 1400);
  std::memcpy(wb.data(), b.bitTemplate.data(), 1400);
  for (auto _ : state) {
    int differing = 0;
    for (size_t i = 0; i < wa.size(); ++i) differing += std::popcount(wa[i] ^ wb[i]);
    benchmark::DoNotOptimize(differing);
  }
}
BENCHMARK(BM_XorPopcount1400);
