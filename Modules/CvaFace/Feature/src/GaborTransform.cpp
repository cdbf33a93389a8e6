#include "Feature/GaborTransform.h"

#include "TransformSupport.h"

#include "CvaImage/ByteImage.h"
#include "Feature/SharedBuffer.h"
#include "Feature/FeatureImage.h"
#include "core/Exception.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/fft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <source_location>
#include <stdexcept>
#include <tuple>
#include <string>

namespace kqfea {

namespace {

// Refusals name the source, lines and function texts callers and logs know.
constexpr detail::ErrorSource gaborC{"Feature/src/GaborTransform", "$Revision: 1.41 $"};
constexpr const char* constructorTextC = "GaborTransform::GaborTransform(...)";
constexpr const char* transformTextC = "GaborTransform::transform(...)";
// Thrown as a bare int for sizes and layouts the transform was not made for.
constexpr int wrongInputC = 6374;
constexpr float piF = 3.14159265358979f;
constexpr float twoPiF = 6.28318530717959f;
// Floats kept free behind every response block.
constexpr std::uint64_t blockPaddingC = 8192;

using platform::ipp::Complex32f;

// Halves while above 1; an odd value on the way is refused.
void requireEvenHalving(unsigned nA) {
  for (unsigned n = nA; n > 1; n /= 2)
    if (n % 2 != 0) throw wrongInputC;
}

// log2 of a power of two, or -1 (0 included).
int binaryOrder(unsigned nA) {
  int exponent = 0;
  const double mantissa = std::frexp(double(nA), &exponent);
  return mantissa == 0.5 ? exponent - 1 : -1;
}

}  // namespace

bool isPowerOfTwo(unsigned nA) {
  for (unsigned n = nA; n > 1; n /= 2)
    if (n % 2 != 0) return false;
  return true;
}

GaborKernelBank computeFrequKernels(unsigned widthA, unsigned heightA, unsigned nFrequenciesA,
                                   unsigned nOrientationsA, unsigned subOrientationsA, float kMaxA, float factorA,
                                   float sigmaA, const std::vector<float>* sigmasA, const std::vector<float>* ksA) {
  const std::size_t nSigmas = sigmasA ? sigmasA->size() : 0, nKs = ksA ? ksA->size() : 0;
  // Named and placed as callers and logs know it: the kernel set-up of the class.
  if (nSigmas != 0 && nSigmas != nFrequenciesA && nSigmas != 2 * std::size_t(nFrequenciesA))
    detail::raise(gaborC, "GaborTransform::computeFrequKernels(...):\nwrong number of sigma values.", 1497,
                  "kqfea::GaborTransform::computeFrequKernels");
  // Reading a wave number per frequency from a shorter list would run off its end.
  if (nKs != 0 && nKs < nFrequenciesA)
    detail::raise(gaborC, "GaborTransform::computeFrequKernels(...):\nwrong number of k values.", 0,
                  "kqfea::GaborTransform::computeFrequKernels");
  const std::size_t n = std::size_t(widthA) * heightA;
  GaborKernelBank bank{std::vector<std::vector<Complex32f>>(std::size_t(nFrequenciesA) * nOrientationsA), sigmaA,
                       sigmaA};
  std::vector<float> kxs(widthA), kys(heightA);
  for (unsigned j = 0; j < widthA; ++j) {
    const long long wave = j < widthA / 2 ? (long long)j : (long long)j - widthA;
    kxs[j] = float(wave) * twoPiF / float(widthA);
  }
  for (unsigned r = 0; r < heightA; ++r) {
    const long long wave = r < heightA / 2 ? -(long long)r : (long long)heightA - r;
    kys[r] = float(wave) * twoPiF / float(heightA);
  }
  std::vector<float> real(n);
  for (unsigned f = 0; f < nFrequenciesA; ++f) {
    if (nSigmas == nFrequenciesA) {
      bank.sigma1 = bank.sigma2 = (*sigmasA)[f];
    } else if (nSigmas != 0) {
      bank.sigma1 = (*sigmasA)[2 * std::size_t(f)];
      bank.sigma2 = (*sigmasA)[2 * std::size_t(f) + 1];
    }
    const float k = nKs != 0 ? (*ksA)[f] : float(std::pow(double(factorA), int(f))) * kMaxA;
    const float s1 = bank.sigma1 * bank.sigma1, s2 = bank.sigma2 * bank.sigma2, spread = 2.0f * k * k;
    for (unsigned o = 0; o < nOrientationsA; ++o) {
      std::fill(real.begin(), real.end(), 0.0f);
      for (unsigned s = 0; s < subOrientationsA; ++s) {
        const float phi = float(o * subOrientationsA + s) * piF / float(nOrientationsA * subOrientationsA);
        const float c = std::cos(phi), sn = std::sin(phi);
        for (unsigned r = 0; r < heightA; ++r) {
          const float ky = kys[r];
          float* row = real.data() + std::size_t(r) * widthA;
          for (unsigned j = 0; j < widthA; ++j) {
            const float kx = kxs[j];
            // Only the half plane in front of the wave vector.
            if (kx * k * c + ky * k * sn < 0.0f) continue;
            const float dx = kx - k * c, dy = ky - k * sn;
            const float u = dx * c + dy * sn, v = -dx * sn + dy * c;
            const float q = s1 * (u * u) + s2 * (v * v);
            row[j] += twoPiF * std::exp(-q / spread);
          }
        }
      }
      std::vector<Complex32f>& kernel = bank.kernels[std::size_t(f) * nOrientationsA + o];
      kernel.resize(n);
      for (std::size_t p = 0; p < n; ++p) kernel[p] = Complex32f{real[p], 0.0f};
    }
  }
  return bank;
}

GaborTransform::GaborTransform(unsigned widthA, unsigned heightA, unsigned nFrequenciesA, unsigned nOrientationsA,
                               float maximumA, float factorA, float sigmaA, const std::vector<float>* sigmasA,
                               const std::vector<float>* ksA, kqegm::SharedBuffer* bufferA)
    : widthM(0), heightM(0), nFrequenciesM(nFrequenciesA), nOrientationsM(nOrientationsA), kMaxM(maximumA),
      factorM(factorA), sigma1M(sigmaA), sigma2M(sigmaA), bufferM(bufferA) {
  requireEvenHalving(widthA);
  requireEvenHalving(heightA);
  widthM = widthA;
  heightM = heightA;
  const detail::DenormalsFlushed flushed(true);
  const std::uint64_t kernels = std::uint64_t(nFrequenciesA) * nOrientationsA;
  if (kernels > std::numeric_limits<unsigned>::max()) throw std::bad_alloc();
  nKernelsM = unsigned(kernels);
  const std::uint64_t n = std::uint64_t(widthM) * heightM;
  // Sizes in 64 bits: the buffer counts in 32-bit bytes and must not wrap.
  // Checked before the FFT plans, which would take their own work memory.
  if (scratchBytes() > std::numeric_limits<unsigned>::max()) throw std::bad_alloc();
  blockStrideM = std::size_t(n + blockPaddingC);
  complexRowStepM = int(std::min<std::uint64_t>(8ull * widthM, std::numeric_limits<int>::max()));
  const int orderX = binaryOrder(widthM), orderY = binaryOrder(heightM);
  if (orderX < 0 || orderY < 0)
    detail::raise(gaborC, "GaborTransform::GaborTransform(...): size of input image is not a power of 2!",
                  482);  // placed as callers and logs know it
  detail::checkIppStatus(gaborC,
                         platform::ipp::Fft2D::Create(orderX, orderY, platform::ipp::FftScaling::kInverseByN, &fftM),
                         500, constructorTextC);
  reserveScratch();
  try {
    GaborKernelBank bank = computeFrequKernels(widthM, heightM, nFrequenciesM, nOrientationsM, subOrientationsM,
                                               kMaxM, factorM, sigmaA, sigmasA, ksA);
    kernelsM = std::move(bank.kernels);
    sigma1M = bank.sigma1;
    sigma2M = bank.sigma2;
    if (!complexImageM || !spectrumM || !productM || !responseM) throw std::bad_alloc();
  } catch (...) {
    bufferM->unregisterOwner(ownerIdM);
    throw;
  }
}

GaborTransform::~GaborTransform() { bufferM->unregisterOwner(ownerIdM); }

std::uint64_t GaborTransform::scratchBytes() const {
  const std::uint64_t n = std::uint64_t(widthM) * heightM;
  return 8 * std::uint64_t(nKernelsM) * (n + blockPaddingC) + 36 * n;
}

void GaborTransform::reserveScratch() {
  const std::uint64_t n = std::uint64_t(widthM) * heightM;
  const std::uint64_t blocks = std::uint64_t(nKernelsM) * (n + blockPaddingC);
  bufferM->resetAndReserve(unsigned(scratchBytes()));
  ownerIdM = bufferM->registerOwner(gaborC.source);
  try {
    bufferM->reserve(ownerIdM, unsigned(blocks), &magnitudesM);
    bufferM->reserve(ownerIdM, unsigned(blocks), &phasesM);
    bufferM->reserve(ownerIdM, unsigned(n), &grayImageM);
    bufferM->reserve(ownerIdM, unsigned(n), &complexImageM);
    bufferM->reserve(ownerIdM, unsigned(n), &spectrumM);
    bufferM->reserve(ownerIdM, unsigned(n), &productM);
    bufferM->reserve(ownerIdM, unsigned(n), &responseM);
  } catch (...) {
    bufferM->unregisterOwner(ownerIdM);
    throw;
  }
}

void GaborTransform::prepareSpectrum(const wtimg::Image& imageA, unsigned convertLineA, unsigned complexLineA,
                                     unsigned forwardLineA, const char* functionA) {
  platform::ipp::IppStatus status = platform::ipp::kOk;
  if (detail::toGray(imageA, grayImageM, status) != detail::GrayInput::ok) throw wrongInputC;
  detail::checkIppStatus(gaborC, status, convertLineA, functionA);
  const int n = int(std::size_t(widthM) * heightM);
  detail::checkIppStatus(gaborC, platform::ipp::RealToComplex(grayImageM, nullptr, complexImageM, n), complexLineA,
                         functionA);
  detail::checkIppStatus(gaborC, fftM->Forward(complexImageM, complexRowStepM, spectrumM, complexRowStepM),
                         forwardLineA, functionA);
}

void GaborTransform::transform(const wtimg::Image& imageA, FeatureImage& featuresA) {
  const detail::DenormalsFlushed flushed(false);
  featuresA.setKMax(kMaxM);
  featuresA.setFactor(factorM);
  featuresA.setSigma(sigma1M);
  if (imageA.width() != widthM || imageA.height() != heightM) throw wrongInputC;
  if (featuresA.width() != widthM || featuresA.height() != heightM || featuresA.nFrequencies() != nFrequenciesM ||
      featuresA.nOrientations() < 0 || unsigned(featuresA.nOrientations()) != nOrientationsM)
    detail::raise(
        gaborC,
        "GaborTransform::transform(...): size or no. of frequencies or no. of orientations of FeatureImage differ "
        "from the corresponding values of the current GaborTransform instance!",
        1057);  // placed as callers and logs know it
  prepareSpectrum(imageA, 1087, 1161, 1173, transformTextC);
  const int type = featuresA.featureType();
  if (nKernelsM != 0 && type != absC && type != absPhaseC) throw wrongInputC;
  const int n = int(std::size_t(widthM) * heightM);
  for (unsigned i = 0; i < nKernelsM; ++i) {
    detail::checkIppStatus(gaborC, platform::ipp::MultiplyComplex(spectrumM, kernelsM[i].data(), productM, n), 1210,
                           transformTextC);
    std::ignore = fftM->Inverse(productM, complexRowStepM, responseM, complexRowStepM);  // not checked
    platform::ipp::Magnitude(responseM, magnitudesM + i * blockStrideM, n);
    if (type == absPhaseC) platform::ipp::Phase(responseM, phasesM + i * blockStrideM, n);
  }
  // Block i holds kernel i over the image; the feature image wants all
  // kernels of one pixel together. Pixels go in runs that stay in cache.
  const std::size_t length = featuresA.featureLength();
  float* out = featuresA.data();
  constexpr std::size_t runC = 256;
  for (std::size_t start = 0; start < std::size_t(n); start += runC) {
    const std::size_t end = std::min(std::size_t(n), start + runC);
    for (unsigned i = 0; i < nKernelsM; ++i) {
      const float* magnitudes = magnitudesM + i * blockStrideM;
      for (std::size_t p = start; p < end; ++p) out[p * length + i] = magnitudes[p];
      if (type != absPhaseC) continue;
      const float* phases = phasesM + i * blockStrideM;
      for (std::size_t p = start; p < end; ++p) out[p * length + nKernelsM + i] = phases[p];
    }
  }
  featuresA.setNormalized(0);
}

void GaborTransform::transform(const wtimg::Image& imageA, const std::vector<wtimg::Point2DT<int>>& pointsA,
                               float* outA) {
  const detail::DenormalsFlushed flushed(false);
  if (imageA.width() != widthM || imageA.height() != heightM) throw wrongInputC;
  prepareSpectrum(imageA, 820, 894, 906, transformTextC);
  const std::size_t points = pointsA.size(), k = nKernelsM;
  // Points outside the image have no response: they keep magnitude 0.
  std::vector<std::int64_t> indices(points, -1);
  for (std::size_t j = 0; j < points; ++j) {
    const wtimg::Point2DT<int> p = pointsA[j];
    if (p.x >= 0 && unsigned(p.x) < widthM && p.y >= 0 && unsigned(p.y) < heightM)
      indices[j] = std::int64_t(p.y) * widthM + p.x;
  }
  std::vector<Complex32f> responses(points * k);
  const int n = int(std::size_t(widthM) * heightM);
  for (std::size_t i = 0; i < k; ++i) {
    detail::checkIppStatus(gaborC, platform::ipp::MultiplyComplex(spectrumM, kernelsM[i].data(), productM, n), 949,
                           transformTextC);
    std::ignore = fftM->Inverse(productM, complexRowStepM, responseM, complexRowStepM);  // not checked
    for (std::size_t j = 0; j < points; ++j)
      if (indices[j] >= 0) responses[j * k + i] = responseM[indices[j]];
  }
  for (std::size_t j = 0; j < points; ++j) platform::ipp::Magnitude(responses.data() + j * k, outA + j * k, int(k));
}

void GaborTransform::kernelImage(unsigned fA, unsigned oA, wtimg::ByteImage& imageA) const {
  if (fA >= unsigned(nFrequencies()) || oA >= unsigned(nOrientations()))
    throw std::out_of_range("GaborTransform::kernelImage: no kernel (" + std::to_string(fA) + ", " +
                            std::to_string(oA) + ") in a bank of " + std::to_string(nFrequencies()) + " x " +
                            std::to_string(nOrientations()));
  const std::vector<Complex32f>& kernel = kernelsM[std::size_t(fA) * nOrientationsM + oA];
  const std::size_t n = kernel.size();
  float low = n ? kernel[0].re : 0.0f, high = low;
  for (const Complex32f& value : kernel) {
    low = std::min(low, value.re);
    high = std::max(high, value.re);
  }
  std::vector<std::uint8_t> bytes(n, 0);
  // A constant kernel has no range to stretch: it stays 0.
  if (high > low) {
    const float scale = 255.0f / (high - low);
    // Quadrants swapped: the zero frequency goes to the centre.
    for (unsigned y = 0; y < heightM; ++y)
      for (unsigned x = 0; x < widthM; ++x) {
        const std::size_t to = std::size_t((y + heightM / 2) % heightM) * widthM + (x + widthM / 2) % widthM;
        bytes[to] = std::uint8_t(scale * (kernel[std::size_t(y) * widthM + x].re - low));
      }
  }
  imageA = wtimg::ByteImage(widthM, heightM, int(wtimg::channelSequenceGray), 0, bytes.data(), wtimg::unitNone, 0u,
                            0u);
}

}  // namespace kqfea
