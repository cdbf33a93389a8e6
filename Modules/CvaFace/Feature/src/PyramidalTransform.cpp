#include "Feature/PyramidalTransform.h"

#include "TransformSupport.h"

#include "CvaImage/ByteImage.h"
#include "Feature/SharedBuffer.h"
#include "Feature/GaborTransform.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/fft.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <source_location>
#include <stdexcept>
#include <string>
#include <tuple>

namespace kqfea {

namespace {

// Refusals name the source, lines and function texts callers and logs know.
constexpr detail::ErrorSource pyramidC{"Feature/src/PyramidalTransform", "$Revision: 1.41 $"};
constexpr const char* pyramidConstructorC = "kqfea::PyramidalTransform::PyramidalTransform";
constexpr const char* pyramidTransformC = "kqfea::PyramidalTransform::transform";
constexpr const char* pyramidKernelsC = "kqfea::PyramidalTransform::computeFrequKernels";
constexpr float pyramidPiF = 3.14159265358979f;
constexpr float pyramidTwoPiF = 6.28318530717959f;

namespace ipp = platform::ipp;
using ipp::Complex32f;


// A width x height pyramidRectangle at dataA with stepA bytes between rows.
template <class T>
ipp::View<T> pyramidRectangle(T* dataA, int stepA, int widthA, int heightA) {
  return ipp::Whole(ipp::Image<T>{dataA, stepA, {widthA, heightA}, 1});
}

// log2 of a power of two, or -1 (0 included).
int pyramidBinaryOrder(unsigned nA) {
  int order = 0;
  while (order < 32 && (1u << order) < nA) ++order;
  return order < 32 && (1u << order) == nA ? order : -1;
}

// Inclusive offset range; empty when hi < lo.
struct WindowRange {
  int lo;
  int hi;
  int count() const { return hi < lo ? 0 : hi - lo + 1; }
  WindowRange cut(WindowRange otherA) const { return {std::max(lo, otherA.lo), std::min(hi, otherA.hi)}; }
};
constexpr int pyramidOpenC = INT_MAX / 4;

}  // namespace

PyramidalTransform::PyramidalTransform(unsigned widthA, unsigned heightA, unsigned nFrequenciesA,
                                       unsigned nOrientationsA, double, double, double,
                                       const std::vector<float>* sigmasA, const std::vector<float>* ksA,
                                       const std::vector<int>* kernelShiftA, kqegm::SharedBuffer* bufferA)
    : sizeM(widthA), nFrequenciesM(nFrequenciesA), nOrientationsM(nOrientationsA), bufferM(bufferA) {
  // 0 is no power of two here: there would be nothing to transform.
  if (pyramidBinaryOrder(widthA) < 0 || pyramidBinaryOrder(heightA) < 0)
    detail::raise(pyramidC, "image width or image height is not of power of 2", 183, pyramidConstructorC);
  if (widthA != heightA) detail::raise(pyramidC, "image is not quadratic", 193, pyramidConstructorC);
  const detail::DenormalsFlushed flushed(true);
  const std::uint64_t kernels = std::uint64_t(nFrequenciesA) * nOrientationsA;
  if (kernels > std::numeric_limits<int>::max() / 9) throw std::bad_alloc();
  nKernelsM = unsigned(kernels);
  const std::vector<float> none;
  const std::vector<int> noShifts;
  const std::vector<float>& sigmas = sigmasA ? *sigmasA : none;
  const std::vector<float>& ks = ksA ? *ksA : none;
  const std::vector<int>& shifts = kernelShiftA ? *kernelShiftA : noShifts;
  checkLists(sigmas, ks, shifts);
  levelsM.resize(nFrequenciesM);
  for (unsigned f = 0; f < nFrequenciesM; ++f) levelsM[f].size = sizeM >> (shifts[f] % 32);
  if (scratchBytes() > std::numeric_limits<unsigned>::max()) throw std::bad_alloc();
  // A plan that cannot be made (a size beyond the FFT's orders) would leave
  // nothing to run: refused here.
  const int order = pyramidBinaryOrder(sizeM);
  detail::checkIppStatus(pyramidC, ipp::Fft2D::Create(order, order, ipp::FftScaling::kInverseByN, &fftM), 0,
                         pyramidConstructorC);
  for (Level& level : levelsM) {
    const int patchOrder = pyramidBinaryOrder(level.size);
    detail::checkIppStatus(pyramidC, ipp::Fft2D::Create(patchOrder, patchOrder, ipp::FftScaling::kNone, &level.fft), 0,
                           pyramidConstructorC);
  }
  kernelPatchesM.resize(nKernelsM);
  for (unsigned i = 0; i < nKernelsM; ++i) {
    const std::size_t p = levelsM[i / nOrientationsM].size;
    kernelPatchesM[i] = std::make_unique<float[]>(p * p);
  }
  patchBuffersM.assign(2 * std::size_t(nKernelsM), nullptr);
  try {
    reserveScratch();
    computeFrequKernels(sigmas, ks);
  } catch (...) {
    // The buffer must not rewrite pointers of an object that never was.
    if (ownerRegisteredM) bufferM->unregisterOwner(ownerIdM);
    throw;
  }
}

PyramidalTransform::~PyramidalTransform() {
  if (ownerRegisteredM) bufferM->unregisterOwner(ownerIdM);
}

void PyramidalTransform::checkLists(const std::vector<float>& sigmasA, const std::vector<float>& ksA,
                                    const std::vector<int>& shiftsA) {
  if (shiftsA.size() != nFrequenciesM)
    detail::raise(pyramidC, "kernelShiftVecA.size != frequenciesM", 238, pyramidConstructorC);
  if (sigmasA.size() != nFrequenciesM && sigmasA.size() != 2 * std::size_t(nFrequenciesM))
    detail::raise(pyramidC, "sigmaVecA.size != frequenciesM && sigmaVecA.size != 2*frequenciesM", 248,
                  pyramidConstructorC);
  if (ksA.size() != nFrequenciesM) detail::raise(pyramidC, "kVecA.size != frequenciesM", 256, pyramidConstructorC);
  // The window geometry needs centres in the upper half plane (cy >= 0) and
  // a centre that fits an int: wave numbers in (0, 2 pi).
  for (unsigned f = 0; f < nFrequenciesM; ++f)
    if (!(ksA[f] > 0.0f && ksA[f] < pyramidTwoPiF))
      detail::raise(
          pyramidC,
          "kVecA[" + std::to_string(f) + "] = " + std::to_string(ksA[f]) + " is not a wave number in (0, 2 pi)", 0,
          pyramidConstructorC);
  // A patch below 2 x 2 has no FFT order and no window.
  for (unsigned f = 0; f < nFrequenciesM; ++f)
    if (shiftsA[f] < 0 || (sizeM >> (shiftsA[f] % 32)) < 2)
      detail::raise(pyramidC,
                    "kernelShiftVecA[" + std::to_string(f) + "] = " + std::to_string(shiftsA[f]) +
                        " leaves no patch of at least 2 x 2 of an image of " + std::to_string(sizeM) + " x " +
                        std::to_string(sizeM),
                    0, pyramidConstructorC);
}

std::uint64_t PyramidalTransform::scratchBytes() const {
  // Beyond 2^16 the 64-bit sum itself could wrap; far beyond any buffer anyway.
  if (sizeM > (1u << 16)) return std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t n = std::uint64_t(sizeM) * sizeM;
  std::uint64_t bytes = 8 * n + 16 * n;
  for (const Level& level : levelsM) bytes += 8 * std::uint64_t(level.size) * level.size * nOrientationsM;
  return bytes;
}

void PyramidalTransform::reserveScratch() {
  const unsigned n = sizeM * sizeM;
  bufferM->resetAndReserve(unsigned(scratchBytes()));
  ownerIdM = bufferM->registerOwner(pyramidC.source);
  ownerRegisteredM = true;
  bufferM->reserve(ownerIdM, n, &spectrumRealM);
  bufferM->reserve(ownerIdM, n, &spectrumImagM);
  bufferM->reserve(ownerIdM, n, &complexImageM);
  bufferM->reserve(ownerIdM, n, &complexResultM);
  for (unsigned i = 0; i < nKernelsM; ++i) {
    const unsigned p = levelsM[i / nOrientationsM].size;
    bufferM->reserve(ownerIdM, p * p, &patchBuffersM[2 * i]);
    bufferM->reserve(ownerIdM, p * p, &patchBuffersM[2 * i + 1]);
  }
}

void PyramidalTransform::addTile(unsigned fA, unsigned oA, unsigned numberA, int spectrumRowA,
                                  int spectrumColumnA, int patchRowA, int patchColumnA, int widthA, int heightA,
                                  bool alwaysA) {
  const bool empty = widthA <= 0 || heightA <= 0;
  if (empty && !alwaysA) return;
  if (empty)
    kqntc::error << "Frequence : " << fA << "  Orientation : " << oA << "  Patch : " << numberA
                 << (numberA == 1 ? "   Roi.Width or Roi.Height <= 0" : "  Roi.Width or Roi.Height <= 0") << std::endl
                 << kqntc::notify;
  const unsigned i = fA * nOrientationsM + oA;
  const int p = int(levelsM[fA].size);
  const int source = empty ? 0 : spectrumRowA * int(sizeM) + spectrumColumnA;
  const int target = empty ? 0 : patchRowA * p + patchColumnA;
  // Room for 9 K tiles was reserved: the registered addresses stay put.
  Tile& tile = tilesM.emplace_back(Tile{nullptr, nullptr, int(4 * sizeM), kernelPatchesM[i].get() + target,
                                            4 * p, nullptr, nullptr, 4 * p, widthA, heightA, fA, oA, numberA});
  bufferM->registerHelpPointer(ownerIdM, &spectrumRealM, unsigned(source), &tile.sourceReal);
  bufferM->registerHelpPointer(ownerIdM, &spectrumImagM, unsigned(source), &tile.sourceImag);
  bufferM->registerHelpPointer(ownerIdM, &patchBuffersM[2 * i], unsigned(target), &tile.targetReal);
  bufferM->registerHelpPointer(ownerIdM, &patchBuffersM[2 * i + 1], unsigned(target), &tile.targetImag);
}

void PyramidalTransform::computeFrequKernels(const std::vector<float>& sigmasA, const std::vector<float>& ksA) {
  tilesM.reserve(9 * std::size_t(nKernelsM));
  const int n = int(sizeM);
  for (unsigned f = 0; f < nFrequenciesM; ++f) {
    const int p = int(levelsM[f].size);
    const std::vector<float> sigmas = sigmasA.size() == nFrequenciesM
                                          ? std::vector<float>{sigmasA[f]}
                                          : std::vector<float>{sigmasA[2 * f], sigmasA[2 * f + 1]};
    const std::vector<float> k{ksA[f]};
    GaborKernelBank bank =
        kqfea::computeFrequKernels(sizeM, sizeM, 1, nOrientationsM, 1, 0.0f, 0.0f, 0.0f, &sigmas, &k);
    for (unsigned o = 0; o < nOrientationsM; ++o) {
      const std::vector<Complex32f>& full = bank.kernels[o];
      for (std::size_t c = 0; c < full.size(); ++c) spectrumRealM[c] = full[c].re;
      const float phi = float(o) * pyramidPiF / float(nOrientationsM);
      const int cx = int(std::round(k[0] * std::cos(phi) * float(n) / pyramidTwoPiF));
      const int cy = int(std::round(k[0] * std::sin(phi) * float(n) / pyramidTwoPiF));
      addKernelTiles(f, o, cx, cy, p);
      copyKernelPatch(f, o, p);
    }
  }
}

void PyramidalTransform::addKernelTiles(unsigned fA, unsigned oA, int cxA, int cyA, int patchA) {
  const int n = int(sizeM), band = n / 2 - 1, h = patchA / 2;
  // Offsets inside the window and the open band.
  const WindowRange dxBand = WindowRange{-(h - 1), h - 1}.cut({-band - cxA, band - cxA});
  const WindowRange dyBand = WindowRange{-(h - 1), h - 1}.cut({-pyramidOpenC, band - cyA});
  // Columns: dx < 0 and dx >= 0 on the centre's side of kx = 0, then the far side.
  // A vertical wave vector (cx = 0, cy > 0) wraps at dx = 0 in both the
  // spectrum and the patch: no far side. A centre at the origin keeps the
  // kx >= 0 rule and so has no dx < 0 columns on its side.
  WindowRange columns[3];
  if (cxA == 0 && cyA > 0) {
    columns[0] = {-pyramidOpenC, -1};
    columns[1] = {0, pyramidOpenC};
    columns[2] = {1, 0};
  } else if (cxA >= 0) {
    columns[0] = {-cxA, -1};
    columns[1] = {0, pyramidOpenC};
    columns[2] = {-pyramidOpenC, -cxA - 1};
  } else {
    columns[0] = {-pyramidOpenC, -1};
    columns[1] = {0, -cxA - 1};
    columns[2] = {-cxA, pyramidOpenC};
  }
  // Rows: the centre row down to ky = 1 (or all from ky = 0), above the
  // centre, then ky = 0 downwards.
  WindowRange rows[3] = {cyA > 0 ? WindowRange{1 - cyA, 0} : WindowRange{-pyramidOpenC, 0}, {1, pyramidOpenC},
                         cyA > 0 ? WindowRange{-pyramidOpenC, -cyA} : WindowRange{1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const WindowRange dy = rows[r].cut(dyBand), dx = columns[c].cut(dxBand);
      const int ky = cyA + dy.hi, kx = cxA + dx.lo;
      addTile(fA, oA, unsigned(3 * r + c + 1), ky > 0 ? n - ky : -ky, kx >= 0 ? kx : n + kx,
              dy.hi > 0 ? patchA - dy.hi : -dy.hi, dx.lo >= 0 ? dx.lo : patchA + dx.lo, dx.count(), dy.count(),
              r < 2 && c < 2);
    }
}

void PyramidalTransform::copyKernelPatch(unsigned fA, unsigned oA, int patchA) {
  const unsigned i = fA * nOrientationsM + oA;
  float* patch = kernelPatchesM[i].get();
  std::fill(patch, patch + std::size_t(patchA) * patchA, 0.0f);
  for (const Tile& tile : tilesM) {
    if (tile.frequency != fA || tile.orientation != oA) continue;
    const ipp::IppStatus status =
        tile.width <= 0 || tile.height <= 0
            ? ipp::kErrSize
            : ipp::Copy(pyramidRectangle<const float>(tile.sourceReal, tile.sourceStep, tile.width, tile.height),
                        pyramidRectangle(tile.kernel, tile.kernelStep, tile.width, tile.height));
    if (status != ipp::kOk)
      detail::raise(pyramidC, "Error in ippiCopy_32f_C1R copying the Gabor kernel into the kernel patch ", 2394,
                    pyramidKernelsC);
  }
}

void PyramidalTransform::transform(const wtimg::Image& imageA, const std::vector<wtimg::Point2DT<int>>& pointsA,
                                   float* outA) {
  const detail::DenormalsFlushed flushed(false);
  computeSpectrum(imageA);
  multiplyTiles();
  const std::size_t points = pointsA.size(), k = nKernelsM;
  std::vector<Complex32f> responses(points * k);
  for (unsigned i = 0; i < nKernelsM; ++i) {
    const Level& level = levelsM[i / nOrientationsM];
    const int p = int(level.size), block = int(sizeM) / p;
    std::ignore = ipp::RealToComplex(patchBuffersM[2 * i], patchBuffersM[2 * i + 1], complexImageM, p * p);
    std::ignore = level.fft->Inverse(complexImageM, 8 * p, complexResultM, 8 * p);
    for (std::size_t j = 0; j < points; ++j) {
      const wtimg::Point2DT<int> point = pointsA[j];
      // Points outside the image have no response: they keep 0.
      if (point.x < 0 || point.y < 0 || unsigned(point.x) >= sizeM || unsigned(point.y) >= sizeM) continue;
      responses[j * k + i] = complexResultM[(point.y / block) * p + point.x / block];
    }
  }
  const float scale = float(sizeM) * float(sizeM);
  for (std::size_t v = 0; v < points * k; ++v)
    outA[v] = std::sqrt(responses[v].re * responses[v].re + responses[v].im * responses[v].im) / scale;
}

void PyramidalTransform::computeSpectrum(const wtimg::Image& imageA) {
  if (imageA.padded()) detail::raise(pyramidC, "image padding is not 0", 727, pyramidTransformC);
  // The spectrum holds N x N values: another size would be read past it.
  if (imageA.width() != sizeM || imageA.height() != sizeM)
    detail::raise(pyramidC,
                  "image of " + std::to_string(imageA.width()) + " x " + std::to_string(imageA.height()) +
                      " given to a transform for " + std::to_string(sizeM) + " x " + std::to_string(sizeM),
                  0, pyramidTransformC);
  ipp::IppStatus status = ipp::kOk;
  switch (detail::toGray(imageA, spectrumRealM, status)) {
    case detail::GrayInput::notGray:
      detail::raise(pyramidC, "image channelsPerPixel is 1 but channelSequence is not \"0\" ", 752, pyramidTransformC);
    case detail::GrayInput::notRgbOrBgr:
      detail::raise(pyramidC, "image channelsPerPixel is 3 but channelSequence is not of \"1\" or\"2:\" ", 797,
                    pyramidTransformC);
    case detail::GrayInput::badChannelCount:
      detail::raise(pyramidC, "image channelsPerPixel is not of 1 or 3", 826, pyramidTransformC);
    case detail::GrayInput::ok: break;
  }
  detail::checkIppStatus(pyramidC, status, 764, pyramidTransformC);
  const int n = int(sizeM * sizeM), step = int(8 * sizeM);
  detail::checkIppStatus(pyramidC, ipp::RealToComplex(spectrumRealM, nullptr, complexImageM, n), 854,
                         pyramidTransformC);
  detail::checkIppStatus(pyramidC, fftM->Forward(complexImageM, step, complexResultM, step), 866, pyramidTransformC);
  for (int c = 0; c < n; ++c) {
    spectrumRealM[c] = complexResultM[c].re;
    spectrumImagM[c] = complexResultM[c].im;
  }
}

void PyramidalTransform::multiplyTiles() {
  for (unsigned i = 0; i < 2 * nKernelsM; ++i) {
    const int p = int(levelsM[i / 2 / nOrientationsM].size);
    detail::checkIppStatus(pyramidC, ipp::Set(0.0f, pyramidRectangle(patchBuffersM[i], 4 * p, p, p)), 911,
                           pyramidTransformC);
  }
  for (const Tile& tile : tilesM) {
    const auto kernel = pyramidRectangle<const float>(tile.kernel, tile.kernelStep, tile.width, tile.height);
    detail::checkIppStatus(
        pyramidC,
        ipp::Multiply(pyramidRectangle<const float>(tile.sourceReal, tile.sourceStep, tile.width, tile.height), kernel,
                      pyramidRectangle(tile.targetReal, tile.targetStep, tile.width, tile.height)),
        953, pyramidTransformC);
    detail::checkIppStatus(
        pyramidC,
        ipp::Multiply(pyramidRectangle<const float>(tile.sourceImag, tile.sourceStep, tile.width, tile.height), kernel,
                      pyramidRectangle(tile.targetImag, tile.targetStep, tile.width, tile.height)),
        971, pyramidTransformC);
  }
}

const float* PyramidalTransform::kernelPatch(unsigned fA, unsigned oA) const {
  if (fA >= nFrequenciesM || oA >= nOrientationsM)
    throw std::out_of_range("PyramidalTransform::kernelPatch: no kernel (" + std::to_string(fA) + ", " +
                            std::to_string(oA) + ") in a bank of " + std::to_string(nFrequenciesM) + " x " +
                            std::to_string(nOrientationsM));
  return kernelPatchesM[fA * nOrientationsM + oA].get();
}

void PyramidalTransform::kernelPatchImage(unsigned fA, unsigned oA, wtimg::ByteImage& imageA) const {
  const float* patch = kernelPatch(fA, oA);
  const unsigned p = levelsM[fA].size;
  const std::size_t count = std::size_t(p) * p;
  const auto [low, high] = std::minmax_element(patch, patch + count);
  const float scale = *high > *low ? 255.0f / (*high - *low) : 0.0f;
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t c = 0; c < count; ++c) bytes[c] = std::uint8_t(scale * (patch[c] - *low));
  imageA = wtimg::ByteImage(p, p, int(wtimg::channelSequenceGray), 0, bytes.data(), wtimg::unitNone, 0u, 0u);
}

void PyramidalTransform::resize(const float* sourceA, unsigned sourceSizeA, float* targetA, unsigned targetSizeA) {
  if (sourceSizeA == 0 || targetSizeA % sourceSizeA != 0)  // placed as callers and logs know it
    detail::raise(pyramidC, "src image must be a integer factor of dst image", 517);
  const std::size_t s = sourceSizeA, d = targetSizeA, factor = d / s;
  const float step = 1.0f / float(factor);
  for (std::size_t y = 0; y < s; ++y)
    for (std::size_t x = 0; x < s; ++x) {
      const float v00 = sourceA[y * s + x];
      const bool lastColumn = x + 1 == s, lastRow = y + 1 == s;
      const float v01 = lastColumn ? v00 : sourceA[y * s + x + 1];
      const float v10 = lastRow ? v00 : sourceA[(y + 1) * s + x];
      const float v11 = lastRow ? v01 : lastColumn ? v10 : sourceA[(y + 1) * s + x + 1];
      for (std::size_t j = 0; j < factor; ++j) {
        const float b = float(j) * step;
        for (std::size_t i = 0; i < factor; ++i) {
          const float a = float(i) * step;
          const float top = v00 + a * (v01 - v00), bottom = v10 + a * (v11 - v10);
          targetA[(factor * y + j) * d + factor * x + i] = top + b * (bottom - top);
        }
      }
    }
}

void PyramidalTransform::printControlRegisters() {
  unsigned short fpu = 0;
  unsigned mxcsr = 0;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("fnstcw %0" : "=m"(fpu));
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
#endif
  kqntc::error << "FPU control word:                      " << fpu << std::endl
               << "SSE2 Control/Status Register (MXCSR): " << mxcsr << std::endl
               << kqntc::notify;
}

}  // namespace kqfea
