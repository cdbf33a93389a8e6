#include "STADiffusion.h"

#include "sta/STACoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

namespace RD {

namespace stadiffusion {

void rowByRow(uint8_t* image, int width, int height, double s) {
  if (width <= 0) return;
  std::vector<double> e(size_t(width), 0.0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + size_t(y) * size_t(width);
    double carried = e[0];
    for (int x = 0; x < width; ++x) {
      const double t = row[x] * s + carried;
      const double q = std::trunc(t + 0.5);
      row[x] = static_cast<uint8_t>(q);
      const double err = t - q;
      if (x + 1 < width) carried = 7.0 / 16.0 * err + e[size_t(x) + 1];
      if (x > 0) {
        e[size_t(x) - 1] += 3.0 / 16.0 * err;
        e[size_t(x)] += 5.0 / 16.0 * err;
      } else {
        e[0] = 5.0 / 16.0 * err;
      }
      if (x + 1 < width) e[size_t(x) + 1] = 1.0 / 16.0 * err;
    }
  }
}

namespace {

// One row of the error diffusion: its pixels, the errors diffused into it
// from the row above, those it diffuses into the row below, and the error
// carried to its next pixel.
struct DitherRow {
  uint8_t* pixels;
  const double* in;
  double* out;
  double carried;
};

inline void ditherPixel(DitherRow& r, int x, int width, double s) {
  const double t = r.pixels[x] * s + (x == 0 ? r.in[0] : r.carried);
  const double q = std::trunc(t + 0.5);
  r.pixels[x] = static_cast<uint8_t>(q);
  const double err = t - q;
  if (x + 1 < width) r.carried = 7.0 / 16.0 * err + r.in[x + 1];
  if (x > 0) r.out[x - 1] += 3.0 / 16.0 * err;
  if (x == 0)
    r.out[0] = 5.0 / 16.0 * err;
  else
    r.out[x] += 5.0 / 16.0 * err;
  if (x + 1 < width) r.out[x + 1] = 1.0 / 16.0 * err;
}

// ditherPixel for 0 < x < width - 1.
inline void ditherInnerPixel(DitherRow& r, int x, double s) {
  const double t = r.pixels[x] * s + r.carried;
  const double q = std::trunc(t + 0.5);
  r.pixels[x] = static_cast<uint8_t>(q);
  const double err = t - q;
  r.carried = 7.0 / 16.0 * err + r.in[x + 1];
  r.out[x - 1] += 3.0 / 16.0 * err;
  r.out[x] += 5.0 / 16.0 * err;
  r.out[x + 1] = 1.0 / 16.0 * err;
}

}  // namespace

void interleaved(uint8_t* image, int width, int height, double s) {
  if (width <= 0 || height <= 0) return;
  // A pixel needs the row above done two pixels further, so the rows of a
  // band run interleaved, each two pixels behind the one above: every pixel
  // sees the same operations in the same order as row by row, while the
  // rows' dependency chains overlap. Errors pass between rows in a ring of
  // band + 1 row buffers; the first row's comes in as zeros.
  constexpr int bandC = 8, lagC = 2;
  std::vector<double> ring(size_t(bandC + 1) * size_t(width), 0.0);
  const auto errors = [&](int y) { return ring.data() + size_t(y % (bandC + 1)) * size_t(width); };
  for (int y0 = 0; y0 < height; y0 += bandC) {
    const int rows = std::min(bandC, height - y0);
    DitherRow band[bandC];
    for (int k = 0; k < rows; ++k)
      band[k] = {image + size_t(y0 + k) * size_t(width), errors(y0 + k), errors(y0 + k + 1), 0.0};
    const auto anyPixels = [&](int stepA) {
      for (int k = 0; k < rows; ++k) {
        const int x = stepA - lagC * k;
        if (x >= 0 && x < width) ditherPixel(band[k], x, width, s);
      }
    };
    // Steps [innerFirst, width - 1) find every row of a full band inside
    // its border pixels.
    const int innerFirst = lagC * (bandC - 1) + 1;
    int step = 0;
    if (rows == bandC && innerFirst < width - 1) {
      for (; step < innerFirst; ++step) anyPixels(step);
      for (; step < width - 1; ++step)
        for (int k = 0; k < bandC; ++k) ditherInnerPixel(band[k], step - lagC * k, s);
    }
    for (; step < width + lagC * (rows - 1); ++step) anyPixels(step);
  }
}

namespace {

// The wavefront: the twelve rows of a band in the lanes of three vectors,
// row k at pixel x = step - 3 k. A row's error below pixel x - 1 is complete
// once the row has done pixel x (x - 1 = width - 1: once it reaches x =
// width), and the row below needs it three steps later, at its pixel x - 2,
// so each step's completed errors move one lane down into the next step.
// Lanes outside their row (x < 0 or x >= width) diffuse an error of 0: a
// row then starts with the error from above and no shares below, and ends
// with its last share below complete.
constexpr int vectorsC = 3, bandRowsC = 4 * vectorsC, skewC = 3;

struct Shares {
  __m256d scale, half, right, belowLeft, below, belowRight;
};

struct Lanes {
  __m256d carried[vectorsC];    // into the pixel: 7/16 of the last error plus the one from above
  __m256d fromAbove[vectorsC];  // diffused from the row above into the next pixel
  __m256d twoShares[vectorsC];  // below x - 1 before the pixel's share
  __m256d oneShare[vectorsC];   // below x before the pixel's share
};

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Steps s .. s + 3 of the band whose rows are staged (row k's pixel x at
// rows[k][x + 3 k]); edge holds the completed errors below the row above
// the band, and takes those below the band's last row.
template <bool EdgesT>
[[gnu::target("avx2")]] inline void fourSteps(Lanes& l, const Shares& k, uint8_t* const* rows, int s, double* edge,
                                              double width) {
  // 4 bytes of each of 4 rows, transposed to 4 steps of 4 lanes and back.
  const __m128i transpose = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i pixels[vectorsC];
  #pragma GCC unroll 4
  for (int v = 0; v < vectorsC; ++v)
    pixels[v] = _mm_shuffle_epi8(_mm_setr_epi32(int(load32(rows[4 * v] + s)), int(load32(rows[4 * v + 1] + s)),
                                                int(load32(rows[4 * v + 2] + s)), int(load32(rows[4 * v + 3] + s))),
                                 transpose);
  // Quantised values as 16-bit lanes, two steps in each (fewer live registers).
  __m128i even[vectorsC], twoSteps[2][vectorsC];
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m128i step = _mm_setr_epi8(char(4 * j), -1, -1, -1, char(4 * j + 1), -1, -1, -1, char(4 * j + 2), -1, -1,
                                       -1, char(4 * j + 3), -1, -1, -1);
    __m256d completed[vectorsC];
    #pragma GCC unroll 4
    for (int v = 0; v < vectorsC; ++v) {
      const __m256d p = _mm256_cvtepi32_pd(_mm_shuffle_epi8(pixels[v], step));
      const __m256d t = _mm256_add_pd(_mm256_mul_pd(p, k.scale), l.carried[v]);
      const __m256d q = _mm256_round_pd(_mm256_add_pd(t, k.half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
      __m256d e = _mm256_sub_pd(t, q);
      if constexpr (EdgesT) {
        const __m256d x = _mm256_sub_pd(_mm256_set1_pd(double(s + j)),
                                        _mm256_setr_pd(skewC * (4 * v), skewC * (4 * v + 1), skewC * (4 * v + 2),
                                                       skewC * (4 * v + 3)));
        e = _mm256_and_pd(e, _mm256_and_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_GE_OQ),
                                           _mm256_cmp_pd(x, _mm256_set1_pd(width), _CMP_LT_OQ)));
      }
      completed[v] = _mm256_add_pd(l.twoShares[v], _mm256_mul_pd(k.belowLeft, e));
      l.twoShares[v] = _mm256_add_pd(l.oneShare[v], _mm256_mul_pd(k.below, e));
      l.oneShare[v] = _mm256_mul_pd(k.belowRight, e);
      l.carried[v] = _mm256_add_pd(_mm256_mul_pd(k.right, e), l.fromAbove[v]);
      // Lane 3 first: it goes to the next vector's lane 0.
      completed[v] = _mm256_permute4x64_pd(completed[v], _MM_SHUFFLE(2, 1, 0, 3));
      const __m128i q32 = _mm256_cvttpd_epi32(q);
      if (j % 2 == 0)
        even[v] = q32;
      else
        twoSteps[j / 2][v] = _mm_packus_epi32(even[v], q32);
    }
    // Lane 0 of the band's next step (x = s + j + 1) needs the error below
    // the row above at x + 1.
    l.fromAbove[0] = _mm256_blend_pd(completed[0], _mm256_broadcast_sd(edge + s + j + 2), 1);
    #pragma GCC unroll 4
    for (int v = 1; v < vectorsC; ++v) l.fromAbove[v] = _mm256_blend_pd(completed[v], completed[v - 1], 1);
    _mm_store_sd(edge + s + j - skewC * (bandRowsC - 1) - 1, _mm256_castpd256_pd128(completed[vectorsC - 1]));
  }
  #pragma GCC unroll 4
  for (int v = 0; v < vectorsC; ++v) {
    const __m128i bytes = _mm_shuffle_epi8(
        _mm_packus_epi16(twoSteps[0][v], twoSteps[1][v]),
        transpose);
    store32(rows[4 * v] + s, uint32_t(_mm_cvtsi128_si32(bytes)));
    store32(rows[4 * v + 1] + s, uint32_t(_mm_extract_epi32(bytes, 1)));
    store32(rows[4 * v + 2] + s, uint32_t(_mm_extract_epi32(bytes, 2)));
    store32(rows[4 * v + 3] + s, uint32_t(_mm_extract_epi32(bytes, 3)));
  }
}

}  // namespace

[[gnu::target("avx2")]] void wavefront(uint8_t* image, int width, int height, double s) {
  if (width <= 0 || height <= 0) return;
  constexpr int lastLaneC = skewC * (bandRowsC - 1);
  // Steps until the last row has completed its last error below, in fours.
  const int steps = (width + lastLaneC + 1 + 3) / 4 * 4;
  const size_t stride = size_t(steps);
  std::vector<uint8_t> staged(stride * bandRowsC, 0);
  // Row k's pixel x at byStep[k][x + 3 k]; the bytes before and after are
  // read by lanes outside the row, which change nothing.
  uint8_t* byStep[bandRowsC];
  for (int r = 0; r < bandRowsC; ++r) byStep[r] = staged.data() + size_t(r) * stride;
  // The edge row is read up to 2 past the steps and written from
  // lastLaneC + 1 before its start; the first band's comes in as zeros.
  constexpr size_t frontC = lastLaneC + 1;
  std::vector<double> edgeRow(frontC + stride + 8, 0.0);
  double* edge = edgeRow.data() + frontC;
  const Shares k{_mm256_set1_pd(s),          _mm256_set1_pd(0.5),        _mm256_set1_pd(7.0 / 16.0),
                 _mm256_set1_pd(3.0 / 16.0), _mm256_set1_pd(5.0 / 16.0), _mm256_set1_pd(1.0 / 16.0)};
  const double w = double(width);
  for (int y0 = 0; y0 < height; y0 += bandRowsC) {
    const int n = std::min(bandRowsC, height - y0);
    for (int r = 0; r < n; ++r)
      std::memcpy(byStep[r] + skewC * r, image + size_t(y0 + r) * size_t(width), size_t(width));
    Lanes l;
    for (int v = 0; v < vectorsC; ++v)
      l.carried[v] = l.fromAbove[v] = l.twoShares[v] = l.oneShare[v] = _mm256_setzero_pd();
    l.carried[0] = _mm256_setr_pd(edge[0], 0.0, 0.0, 0.0);
    l.fromAbove[0] = _mm256_setr_pd(edge[1], 0.0, 0.0, 0.0);
    for (int step = 0; step < steps; step += 4) {
      if (step >= lastLaneC && step + 3 < width)
        fourSteps<false>(l, k, byStep, step, edge, w);
      else
        fourSteps<true>(l, k, byStep, step, edge, w);
    }
    for (int r = 0; r < n; ++r)
      std::memcpy(image + size_t(y0 + r) * size_t(width), byStep[r] + skewC * r, size_t(width));
  }
}

}  // namespace stadiffusion

namespace {

uint8_t largest(const uint8_t* bytes, size_t n) {
  __m128i m = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) m = _mm_max_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
  alignas(16) uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), m);
  uint8_t out = *std::max_element(lanes, lanes + 16);
  for (; i < n; ++i) out = std::max(out, bytes[i]);
  return out;
}

}  // namespace

void ditherTo15(uint8_t* image, int width, int height) {
  const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  if (n == 0) return;
  const uint8_t m = largest(image, n);
  if (m <= 15) return;
  const double s = 15.0 / m;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    stadiffusion::wavefront(image, width, height, s);
  else
    stadiffusion::interleaved(image, width, height, s);
}

}  // namespace RD
