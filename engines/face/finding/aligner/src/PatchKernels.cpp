/*
 * Runs the three inner loops of patch alignment: a small three-layer fixed-point network, the
 * sampling of a polar patch from a square map, and a 13 x 13 correlation. The public functions at
 * the end choose a form by level: 4 takes the SSE4.1 code, 2 takes SSE2 for the network only, and
 * other values take the portable code. All forms of the network share Tail for layers 2 and 3, so
 * they differ only in how they sum layer 1. Sums and products wrap at 32 bits and shifts are
 * arithmetic, in the scalar code as in the vector lanes. No state is kept between calls.
 */
#include "face/aligner/PatchKernels.h"

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstddef>

#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

constexpr int32_t kHidden = 12;
constexpr int32_t kSecond = 4;
// Rows of layer 2 lie 16 words apart although only the first 12 words of each are read.
constexpr int32_t kLayer2Row = 16;

int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
// Multiplying as unsigned makes overflow wrap; a signed product would be undefined there and could
// differ from the vector forms.
uint32_t Product(int32_t a, int32_t b) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(b); }

// (sum - 1024 t) >> shift in wrapping 32-bit arithmetic.
int32_t Activate(uint32_t sum, int16_t threshold, int32_t shift) {
  // The subtraction wraps before the value is read as signed, and the shift rounds down. With sum
  // 0, threshold -800 and shift 13 this is 819200 >> 13 = 100, so the result is
  // BipolarSigmoid(100).
  return BipolarSigmoid(Wrap(sum - Product(1024, threshold)) >> shift);
}

// Layers 2 and 3 from the 12 hidden values; common to every form (17 sigmoid calls in all).
int32_t Tail(const PatchNet& net, const int32_t* hidden) {
  const int16_t* w = net.words;
  int32_t g[kSecond];
  for (int32_t v = 0; v < kSecond; ++v) {
    uint32_t b = 0;
    for (int32_t j = 0; j < kHidden; ++j) b += Product(w[PatchNet::kLayer2 + v * kLayer2Row + j], hidden[j]);
    // Layers 2 and 3 shift by 13, layer 1 by 10; the 10 is repeated in each form of layer 1 and
    // must be changed in all of them together.
    g[v] = Activate(b, w[PatchNet::kThresholds2 + v], 13);
  }
  uint32_t o = 0;
  for (int32_t j = 0; j < kSecond; ++j) o += Product(w[PatchNet::kOutput + j], g[j]);
  return Activate(o, w[PatchNet::kThreshold3], 13);
}

int32_t EvaluatePortable(const PatchNet& net, const int16_t* input) {
  int32_t hidden[kHidden];
  for (int32_t u = 0; u < kHidden; ++u) {
    const int16_t* row = net.words + PatchNet::kLayer1 + u * kDescriptorSamples;
    uint32_t a = 0;
    for (int32_t j = 0; j < kDescriptorSamples; ++j) a += Product(row[j], input[j]);
    hidden[u] = Activate(a, net.words[PatchNet::kThresholds1 + u], 10);
  }
  return Tail(net, hidden);
}

// Packed 16-bit multiply-adds wrap exactly as the 32-bit sums do.
__attribute__((target("sse2"))) __m128i Layer1Sse2(const int16_t* row, const int16_t* input) {
  // Each madd lane adds two neighbouring products. Its one overflow, four factors of -32768, gives
  // 2^31, the same bits as the unsigned sum. The loop takes 8 samples at a time, so
  // kDescriptorSamples must be a multiple of 8.
  __m128i acc = _mm_setzero_si128();
  for (int32_t j = 0; j < kDescriptorSamples; j += 8)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + j))));
  return acc;
}

__attribute__((target("sse2"))) int32_t EvaluateSse2(const PatchNet& net, const int16_t* input) {
  int32_t hidden[kHidden];
  for (int32_t u = 0; u < kHidden; ++u) {
    __m128i acc = Layer1Sse2(net.words + PatchNet::kLayer1 + u * kDescriptorSamples, input);
    // Folds four lanes into one: swapping the halves gives a0+a2 and a1+a3, then swapping
    // neighbours leaves the full sum in lane 0. Wrapping addition makes the order of summing
    // irrelevant.
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    hidden[u] = Activate(static_cast<uint32_t>(_mm_cvtsi128_si32(acc)), net.words[PatchNet::kThresholds1 + u], 10);
  }
  return Tail(net, hidden);
}

__attribute__((target("sse4.1,ssse3"))) int32_t EvaluateSse41(const PatchNet& net, const int16_t* input) {
  int32_t hidden[kHidden];
  // Four rows are summed per pass so that one set of horizontal adds serves four hidden units;
  // kHidden must stay a multiple of 4, or hidden would be written past its end.
  for (int32_t u = 0; u < kHidden; u += 4) {
    __m128i sums[4];
    for (int32_t k = 0; k < 4; ++k) {
      const int16_t* row = net.words + PatchNet::kLayer1 + (u + k) * kDescriptorSamples;
      __m128i acc = _mm_setzero_si128();
      for (int32_t j = 0; j < kDescriptorSamples; j += 8)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + j))));
      sums[k] = acc;
    }
    // Two horizontal adds leave the four row sums in the four lanes.
    const __m128i four = _mm_hadd_epi32(_mm_hadd_epi32(sums[0], sums[1]), _mm_hadd_epi32(sums[2], sums[3]));
    hidden[u] = Activate(static_cast<uint32_t>(_mm_extract_epi32(four, 0)), net.words[PatchNet::kThresholds1 + u], 10);
    hidden[u + 1] = Activate(static_cast<uint32_t>(_mm_extract_epi32(four, 1)), net.words[PatchNet::kThresholds1 + u + 1], 10);
    hidden[u + 2] = Activate(static_cast<uint32_t>(_mm_extract_epi32(four, 2)), net.words[PatchNet::kThresholds1 + u + 2], 10);
    hidden[u + 3] = Activate(static_cast<uint32_t>(_mm_extract_epi32(four, 3)), net.words[PatchNet::kThresholds1 + u + 3], 10);
  }
  return Tail(net, hidden);
}

// Points beyond the map take the nearest edge pixel, so each index stays inside the map whatever
// the centre and radius.
int32_t Clamp95(int32_t v) { return std::clamp(v, 0, kPatchMapSide - 1); }

int16_t Sample(const int16_t* image, int32_t x, int32_t y) {
  return static_cast<int16_t>(image[static_cast<ptrdiff_t>(y) * kPatchMapSide + x] - 1024);
}

void SamplePortable(int32_t cx, int32_t cy, int32_t end, int32_t start, const int32_t* radii, int16_t* out,
                    const int16_t* image) {
  // Angles are counted in half degrees so that a step can be half a degree fine. From 0 to 360 the
  // step is 45 and last is 675, which gives 16 rays at 0, 22, 45, 67 and so on after a >> 1.
  const int32_t first = 2 * start, step = (2 * end - 2 * start) / 16, last = 2 * end - step;
  if (first > last || step <= 0) return;
  int32_t i = 0;
  // The bound on i protects out, which gets 16 values per ray. A span of 10 degrees gives step 1
  // and last 19, which alone would make 20 rays.
  for (int32_t a = first; a <= last && i < 16; a += step, ++i) {
    const int32_t s = SinDeg(a >> 1), c = CosDeg(a >> 1);
    for (int32_t k = 0; k < 16; ++k)
      out[16 * i + k] = Sample(image, Clamp95(Wrap(static_cast<uint32_t>(Wrap(Product(radii[k], c)) >> 17) + static_cast<uint32_t>(cx))),
                               Clamp95(Wrap(static_cast<uint32_t>(Wrap(Product(radii[k], s)) >> 17) + static_cast<uint32_t>(cy))));
  }
}

__attribute__((target("sse4.1"))) void SampleSse41(int32_t cx, int32_t cy, int32_t end, int32_t start,
                                                    const int32_t* radii, int16_t* out, const int16_t* image) {
  const int32_t first = 2 * start, step = (2 * end - 2 * start) >> 4, last = 2 * end - step;
  const __m128i lo = _mm_setzero_si128(), hi = _mm_set1_epi32(kPatchMapSide - 1);
  const __m128i vx = _mm_set1_epi32(cx), vy = _mm_set1_epi32(cy);
  int32_t i = 0;
  for (int32_t a = first; (a <= last || i == 0) && i < 16; a += step, ++i) {
    const __m128i s = _mm_set1_epi32(SinDeg(a >> 1)), c = _mm_set1_epi32(CosDeg(a >> 1));
    for (int32_t k = 0; k < 16; k += 4) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(radii + k));
      // mullo keeps the low 32 bits and srai copies the sign, matching Product and the signed >>
      // of the portable form. Clamping follows the addition of the centre, as there.
      const __m128i x = _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(_mm_srai_epi32(_mm_mullo_epi32(r, c), 17), vx), lo), hi);
      const __m128i y = _mm_min_epi32(_mm_max_epi32(_mm_add_epi32(_mm_srai_epi32(_mm_mullo_epi32(r, s), 17), vy), lo), hi);
      // hi holds the side less one and so doubles as the factor: for y = 2 and x = 5, 95 * 2 + (2
      // + 5) = 197 = 96 * 2 + 5.
      const __m128i at = _mm_add_epi32(_mm_mullo_epi32(y, hi), _mm_add_epi32(y, x));  // 96 y + x
      int16_t* o = out + 16 * i + k;
      o[0] = static_cast<int16_t>(image[_mm_extract_epi32(at, 0)] - 1024);
      o[1] = static_cast<int16_t>(image[_mm_extract_epi32(at, 1)] - 1024);
      o[2] = static_cast<int16_t>(image[_mm_extract_epi32(at, 2)] - 1024);
      o[3] = static_cast<int16_t>(image[_mm_extract_epi32(at, 3)] - 1024);
    }
  }
}

// Each product is shifted before it is added, so the rounding happens per term: two products of
// 1023 give 0, while shifting their sum would give 1. The vector form has to keep this order.
// window points at the top left pixel, not the centre.
int32_t CorrelatePortable(const int16_t* window, const int32_t* kernel) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < kKernelSide; ++i)
    for (int32_t j = 0; j < kKernelSide; ++j)
      sum += static_cast<uint32_t>(Wrap(Product(window[kPatchMapSide * i + j], kernel[kKernelStride * i + j])) >> 10);
  return Wrap(sum);
}

__attribute__((target("sse4.1"))) __m128i FourProducts(const int16_t* w, const int32_t* k) {
  // Loads exactly four 16-bit pixels and widens them with their sign to match the 32-bit kernel
  // values.
  const __m128i values = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
  return _mm_srai_epi32(_mm_mullo_epi32(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k))), 10);
}

__attribute__((target("sse4.1"))) int32_t CorrelateSse41(const int16_t* window, const int32_t* kernel) {
  __m128i acc = _mm_setzero_si128();
  uint32_t tail = 0;
  for (int32_t i = 0; i < kKernelSide; ++i) {
    const int16_t* w = window + kPatchMapSide * i;
    const int32_t* k = kernel + kKernelStride * i;
    acc = _mm_add_epi32(acc, FourProducts(w, k));
    acc = _mm_add_epi32(acc, FourProducts(w + 4, k + 4));
    acc = _mm_add_epi32(acc, FourProducts(w + 8, k + 8));
    // A fourth vector would load window columns 13 to 15, which can lie beyond the end of the map
    // when the window touches its last column and row.
    tail += static_cast<uint32_t>(Wrap(Product(w[12], k[12])) >> 10);  // column 12; 13..15 stay unread
  }
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
  return Wrap(static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) + tail);
}

}  // namespace

// The processor is not asked here: the caller must pass 4 only where SSE4.1 is present, since the
// instructions would fault elsewhere.
int32_t EvaluatePatchNet(const PatchNet& net, const int16_t* input, int32_t level) {
  if (level == 4) return EvaluateSse41(net, input);
  if (level == 2) return EvaluateSse2(net, input);
  return EvaluatePortable(net, input);
}

void SamplePolarPatch(int32_t centreX, int32_t centreY, int32_t endAngle, int32_t startAngle, const int32_t* radii,
                      int16_t* output, const int16_t* image, int32_t level) {
  if (level == 4)
    SampleSse41(centreX, centreY, endAngle, startAngle, radii, output, image);
  else
    SamplePortable(centreX, centreY, endAngle, startAngle, radii, output, image);
}

int32_t Correlate13x13(const int16_t* window, const int32_t* paddedKernel, int32_t level) {
  return level == 4 ? CorrelateSse41(window, paddedKernel) : CorrelatePortable(window, paddedKernel);
}

}  // namespace Calder
