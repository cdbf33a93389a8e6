#include "imaging-toolkit/BlockFourierTransform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <smmintrin.h>
#include <utility>

#include "platform/ipp/fft.h"

namespace Nuvx {

namespace {

using platform::ipp::Complex32f;
using platform::ipp::Fft2D;

constexpr int maxLengthC = 1 << Fft2D::kMaxOrder;

[[noreturn]] void allocationFailure() {
  std::fputs("Allocation Failure!\n", stderr);
  throw -1;
}

bool transformable(int lengthA) { return lengthA > 0 && lengthA <= maxLengthC && std::has_single_bit(unsigned(lengthA)); }

// One immutable plan per size, shared by every workspace and thread; null
// for sizes that are not powers of two up to 8192.
std::shared_ptr<const Fft2D> sharedPlan(int widthA, int heightA) {
  if (!transformable(widthA) || !transformable(heightA)) return nullptr;
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::shared_ptr<const Fft2D>> plans;
  std::lock_guard lock(mutex);
  auto& plan = plans[{widthA, heightA}];
  if (plan == nullptr) {
    std::unique_ptr<Fft2D> made;
    if (Fft2D::Create(std::countr_zero(unsigned(widthA)), std::countr_zero(unsigned(heightA)),
                      platform::ipp::FftScaling::kNone, &made) != platform::ipp::kOk)
      allocationFailure();
    plan = std::move(made);
  }
  return plan;
}

struct Region {
  int x0, y0, w, h;
};

Region regionOf(const ImageT<float>& imageA) {
  if (!imageA.roiActive()) return {0, 0, imageA.width(), imageA.height()};
  const int x0 = std::max(imageA.roiX0(), 0), y0 = std::max(imageA.roiY0(), 0);
  const int x1 = std::min(imageA.roiX1(), imageA.width() - 1), y1 = std::min(imageA.roiY1(), imageA.height() - 1);
  return {x0, y0, std::max(x1 - x0 + 1, 0), std::max(y1 - y0 + 1, 0)};
}

Complex32f* samples(ImageT<float>& spectrumA) { return reinterpret_cast<Complex32f*>(spectrumA.data()); }

// A spectrum of pw x ph complex samples (contents undefined when resized).
void fitSpectrum(ImageT<float>& spectrumA, int pwA, int phA) {
  if (spectrumA.width() == 2 * pwA && spectrumA.height() == phA) return;
  float* buffer = new (std::nothrow) float[std::size_t(2 * pwA) * std::size_t(phA)];
  if (buffer == nullptr) allocationFailure();
  spectrumA.attach(buffer, 2 * pwA, phA);
}

// The inverse transform of the spectrum in place, then its real parts over
// the image region divided by the region's padded area.
int inverseInto(ImageT<float>& spectrumA, ImageT<float>& imageA, const Fft2D* planA) {
  const int pw = spectrumA.width() / 2, ph = spectrumA.height();
  const int stride = pw * int(sizeof(Complex32f));
  if (planA == nullptr || spectrumA.width() != 2 * pw ||
      planA->Forward(samples(spectrumA), stride, samples(spectrumA), stride) != platform::ipp::kOk)
    return -1;
  const Region region = regionOf(imageA);
  if (region.w <= 0 || region.h <= 0) return 0;
  const double area = double(paddedLength(region.w)) * double(paddedLength(region.h));
  for (int r = 0; r < std::min(region.h, ph); ++r) {
    const float* from = spectrumA.pixelAddress(0, r);
    float* to = imageA.pixelAddress(region.x0, region.y0 + r);
    for (int c = 0; c < std::min(region.w, pw); ++c) to[c] = float(double(from[2 * c]) / area);
  }
  return 0;
}

// Each sample times its weight, then, with scaling, times |z|^(e - 1). A
// product of two floats is exact in double, so rounding it to float is the
// float product.
void filterAndScale(ImageT<float>& spectrumA, const ImageT<float>* weightsA, bool scaleA, float exponentA) {
  const float power = exponentA * 0.5f - 0.5f;
  const int n = spectrumA.count() / 2;
  float* z = spectrumA.data();
  if (weightsA != nullptr) {
    const float* w = weightsA->data();
    for (int i = 0; i < n; ++i) {
      z[2 * i] *= w[i];
      z[2 * i + 1] *= w[i];
    }
  }
  if (!scaleA) return;
  for (int i = 0; i < n; ++i, z += 2) {
    const float b = float(double(z[0]) * double(z[0]) + double(z[1]) * double(z[1]));
    if (b > 0.0f) {
      const float f = std::pow(b, power);
      z[0] *= f;
      z[1] *= f;
    }
  }
}

bool weightsFit(const ImageT<float>& spectrumA, const ImageT<float>& weightsA) {
  return spectrumA.data() != nullptr && weightsA.data() != nullptr && spectrumA.width() == 2 * weightsA.width() &&
         spectrumA.height() == weightsA.height();
}

template <class F>
void spectrumMap(ImageT<float>& resultA, const ImageT<float>& spectrumA, F valueA) {
  const int rw = spectrumA.width() / 2, rh = spectrumA.height();
  if (resultA.width() != rw || resultA.height() != rh) {
    resultA.freeBuffer();
    resultA.resetRoi();
    if (rw > 0 && rh > 0) resultA.create(rw, rh);
  }
  if (resultA.data() == nullptr) return;
  // The spectrum's stored ROI, read from no further left or up than its first float and row.
  const int sx0 = std::max(spectrumA.roiX0(), 0), sy0 = std::max(spectrumA.roiY0(), 0);
  const int x0 = spectrumA.roiX0() < 2 ? 0 : spectrumA.roiX0() / 2, y0 = sy0;
  const int x1 = std::min(rw - 1, spectrumA.roiX1() / 2), y1 = std::min(rh - 1, spectrumA.roiY1());
  resultA.setRoiActive(true);
  resultA.setRoiCornersUnclamped(x0, y0, x1, y1);
  const int columns = std::min(x1 - x0 + 1, (spectrumA.width() - sx0) / 2);
  for (int r = 0; r + y0 <= y1 && sy0 + r < rh; ++r) {
    const float* from = spectrumA.pixelAddress(sx0, sy0 + r);
    float* to = resultA.pixelAddress(x0, y0 + r);
    for (int c = 0; c < columns; ++c) {
      const float re = from[2 * c], im = from[2 * c + 1];
      to[c] = valueA(float(re * re) + float(im * im));
    }
  }
}

// One sample of centreWeightAndMeasure: weighted, scaled by |z|^0.5; its
// power or magnitude returned.
inline float weighAndScale(float& reA, float& imA, float weightA, bool magnitudeA) {
  reA *= weightA;
  imA *= weightA;
  const float b = reA * reA + imA * imA;
  if (!(b > 0.0f)) return magnitudeA ? std::sqrt(b) : b;
  // |z|^0.5 = sqrt(sqrt(b)); the power b^1.5, the magnitude b^0.75.
  const float root = std::sqrt(b), f = std::sqrt(root);
  reA *= f;
  imA *= f;
  return magnitudeA ? root * f : b * root;
}

// weighAndScale on count samples, four at a time (count a multiple of 8):
// interleaved pairs from into to, powers into power, their sums into eight
// lanes (sample j into lane j % 8). The operations are weighAndScale's, so
// each sample gets the same bits as there.
void weighAndScaleRun(const float* fromA, const float* weightsA, float* toA, float* powerA, int countA,
                      bool magnitudeA, __m128 (&sumsA)[2]) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  for (int i = 0; i < countA; i += 4) {
    const __m128 low = _mm_loadu_ps(fromA + 2 * i), high = _mm_loadu_ps(fromA + 2 * i + 4);
    const __m128 w = weightsA != nullptr ? _mm_loadu_ps(weightsA + i) : one;
    __m128 re = _mm_mul_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), w);
    __m128 im = _mm_mul_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), w);
    const __m128 b = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    const __m128 positive = _mm_cmpgt_ps(b, zero);
    const __m128 root = _mm_sqrt_ps(b), f = _mm_sqrt_ps(root);
    const __m128 scale = _mm_blendv_ps(one, f, positive);
    re = _mm_mul_ps(re, scale);
    im = _mm_mul_ps(im, scale);
    const __m128 p = magnitudeA ? _mm_blendv_ps(root, _mm_mul_ps(root, f), positive)
                                : _mm_blendv_ps(b, _mm_mul_ps(b, root), positive);
    _mm_storeu_ps(toA + 2 * i, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(toA + 2 * i + 4, _mm_unpackhi_ps(re, im));
    _mm_storeu_ps(powerA + i, p);
    __m128& sum = sumsA[(i / 4) & 1];
    sum = _mm_add_ps(sum, p);
  }
}

}  // namespace

int paddedLength(int lengthA) {
  if (lengthA <= 1) return 1;
  if (lengthA > (1 << 30)) return 1 << 30;
  return int(std::bit_ceil(unsigned(lengthA)));
}

template <class T>
sgFFTData<T>::~sgFFTData() {
  rowsM = columnsM = 0;
}

template <class T>
void sgFFTData<T>::allocate(int rowsA, int columnsA) {
  rowsM = rowsA;
  columnsM = columnsA;
  try {
    planM = columnsA % 2 == 0 ? sharedPlan(columnsA / 2, rowsA) : nullptr;
  } catch (const std::bad_alloc&) {
    allocationFailure();
  }
}

template <class T>
std::shared_ptr<const Fft2D> sgFFTData<T>::planFor(int widthA, int heightA) const {
  if (planM != nullptr && rowsM == heightA && columnsM == 2 * widthA) return planM;
  try {
    return sharedPlan(widthA, heightA);
  } catch (const std::bad_alloc&) {
    allocationFailure();
  }
}

template <class T>
int sgFFTData<T>::computeFFT(ImageT<T>& imageA, ImageT<T>& spectrumA, int directionA, sgFFTData& workspaceA) {
  if (directionA == 1) {
    const auto plan = workspaceA.planFor(spectrumA.width() / 2, spectrumA.height());
    return inverseInto(spectrumA, imageA, plan.get());
  }
  if (directionA != -1) return 0;

  const Region region = regionOf(imageA);
  if (region.w <= 0 || region.h <= 0) return -1;
  const int pw = paddedLength(region.w), ph = paddedLength(region.h);
  const auto plan = workspaceA.planFor(pw, ph);
  if (plan == nullptr) return -1;
  fitSpectrum(spectrumA, pw, ph);
  std::fill(spectrumA.data(), spectrumA.end(), 0.0f);
  for (int r = 0; r < region.h; ++r) {
    const float* from = imageA.pixelAddress(region.x0, region.y0 + r);
    float* to = spectrumA.pixelAddress(0, r);
    for (int c = 0; c < region.w; ++c) to[2 * c] = from[c];
  }
  const int stride = pw * int(sizeof(Complex32f));
  return plan->Inverse(samples(spectrumA), stride, samples(spectrumA), stride) == platform::ipp::kOk ? 0 : -1;
}

template <class T>
int sgFFTData<T>::transformPadded(const ImageT<T>& inputA, ImageT<T>& spectrumA, sgFFTData& workspaceA) {
  const int pw = inputA.width() / 2, ph = inputA.height();
  if (inputA.data() == nullptr || inputA.width() != 2 * pw) return -1;
  const auto plan = workspaceA.planFor(pw, ph);
  if (plan == nullptr) return -1;
  fitSpectrum(spectrumA, pw, ph);
  const int stride = pw * int(sizeof(Complex32f));
  const auto* from = reinterpret_cast<const Complex32f*>(inputA.data());
  return plan->Inverse(from, stride, samples(spectrumA), stride) == platform::ipp::kOk ? 0 : -1;
}

template <class T>
void sgFFTData<T>::inverseToImage(ImageT<T>& spectrumA, ImageT<T>& imageA) {
  std::shared_ptr<const Fft2D> plan;
  try {
    plan = sharedPlan(spectrumA.width() / 2, spectrumA.height());
  } catch (const std::bad_alloc&) {
    allocationFailure();
  }
  inverseInto(spectrumA, imageA, plan.get());
}

template <class T>
void sgFFTData<T>::swapQuadrants(ImageT<T>& spectrumA) {
  const int w = spectrumA.width(), half = w / 2, rowsHalf = spectrumA.height() / 2;
  for (int r = 0; r < rowsHalf; ++r) {
    float* top = spectrumA.pixelAddress(0, r);
    float* bottom = spectrumA.pixelAddress(0, r + rowsHalf);
    std::swap_ranges(top, top + half, bottom + (w - half));
    std::swap_ranges(top + (w - half), top + w, bottom);
  }
}

template <class T>
void sgFFTData<T>::filterSpectrum(ImageT<T>& spectrumA, const ImageT<T>& weightsA) {
  if (weightsFit(spectrumA, weightsA)) filterAndScale(spectrumA, &weightsA, false, 1.0f);
}

template <class T>
void sgFFTData<T>::powerScale(ImageT<T>& spectrumA, float exponentA) {
  filterAndScale(spectrumA, nullptr, true, exponentA);
}

template <class T>
void sgFFTData<T>::filterSpectrumPower(ImageT<T>& spectrumA, const ImageT<T>& weightsA, float exponentA) {
  if (weightsFit(spectrumA, weightsA)) filterAndScale(spectrumA, &weightsA, true, exponentA);
}

template <class T>
float sgFFTData<T>::centreWeightAndMeasure(const ImageT<T>& spectrumA, const T* weightsA, T* centredA, T* powerA,
                                          bool magnitudeA) {
  const int pw = spectrumA.width() / 2, ph = spectrumA.height();
  if (spectrumA.data() == nullptr || pw < 1) return 0.0f;
  __m128 sums[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
  float rest = 0.0f;
  // Output column c takes input column (c + pw/2) mod pw: two runs per row.
  const int runs[2][3] = {{0, pw / 2, pw - pw / 2}, {pw - pw / 2, 0, pw / 2}};
  for (int r = 0; r < ph; ++r) {
    const float* from = spectrumA.pixelAddress(0, (r + ph / 2) % ph);
    const std::size_t row = std::size_t(r) * std::size_t(pw);
    for (const auto& [to, at, count] : runs) {
      const float* weights = weightsA != nullptr ? weightsA + row + to : nullptr;
      const int vectorCount = count / 8 * 8;
      weighAndScaleRun(from + 2 * at, weights, centredA + 2 * (row + to), powerA + row + to, vectorCount, magnitudeA,
                       sums);
      for (int c = vectorCount; c < count; ++c) {
        float re = from[2 * (at + c)], im = from[2 * (at + c) + 1];
        const float p = weighAndScale(re, im, weights != nullptr ? weights[c] : 1.0f, magnitudeA);
        centredA[2 * (row + to + c)] = re;
        centredA[2 * (row + to + c) + 1] = im;
        powerA[row + to + c] = p;
        rest += p;
      }
    }
  }
  alignas(16) float lanes[8];
  _mm_store_ps(lanes, sums[0]);
  _mm_store_ps(lanes + 4, sums[1]);
  float total = 0.0f;
  for (float lane : lanes) total += lane;
  return total + rest;
}

template <class T>
void sgFFTData<T>::powerSpectrum(ImageT<T>& resultA, const ImageT<T>& spectrumA) {
  spectrumMap(resultA, spectrumA, [](float powerA) { return powerA; });
}

template <class T>
void sgFFTData<T>::magnitudeSpectrum(ImageT<T>& resultA, const ImageT<T>& spectrumA) {
  spectrumMap(resultA, spectrumA, [](float powerA) { return float(std::sqrt(double(powerA))); });
}

template class sgFFTData<float>;

void setRow(ImageT<float>& imageA, int rowA, const float* bufferA) {
  if (rowA < 0 || rowA >= imageA.height() || bufferA == nullptr) return;
  std::copy(bufferA, bufferA + imageA.width(), imageA.pixelAddress(0, rowA));
}

void getRow(const ImageT<float>& imageA, int rowA, float* bufferA) {
  if (rowA < 0 || rowA >= imageA.height() || bufferA == nullptr) return;
  std::copy(imageA.pixelAddress(0, rowA), imageA.pixelAddress(0, rowA) + imageA.width(), bufferA);
}

}  // namespace Nuvx
