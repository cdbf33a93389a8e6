#include "BFftLanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <vector>

namespace RD {

namespace {

// Eight floats, one per transform, in two SSE registers.
struct Lanes {
  __m128 a, b;
};
inline Lanes operator+(Lanes x, Lanes y) { return {_mm_add_ps(x.a, y.a), _mm_add_ps(x.b, y.b)}; }
inline Lanes operator-(Lanes x, Lanes y) { return {_mm_sub_ps(x.a, y.a), _mm_sub_ps(x.b, y.b)}; }
inline Lanes operator*(Lanes x, Lanes y) { return {_mm_mul_ps(x.a, y.a), _mm_mul_ps(x.b, y.b)}; }
inline Lanes operator-(Lanes x) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  return {_mm_xor_ps(x.a, sign), _mm_xor_ps(x.b, sign)};
}
inline Lanes broadcast(float v) {
  const __m128 s = _mm_set1_ps(v);
  return {s, s};
}

// Element j of the eight transforms.
struct LaneComplex {
  Lanes re, im;
};

constexpr int lanesC = 8;

// b = a - m, a = a + m; m is taken by value (it may be b itself).
inline void laneButterfly(LaneComplex& a, LaneComplex& b, const Lanes mr, const Lanes mi) {
  b.re = a.re - mr;
  b.im = a.im - mi;
  a.re = a.re + mr;
  a.im = a.im + mi;
}

// The operations of BFft's scalar first pass and stages, lane by lane.
void butterflies(LaneComplex* x, int n, const BComplex* w) {
  const Lanes c = broadcast(w[n / 8].re);
  for (int g = 0; g < n; g += 8) {
    LaneComplex* v = x + g;
    for (int k = 0; k < 8; k += 2) laneButterfly(v[k], v[k + 1], v[k + 1].re, v[k + 1].im);
    for (int k = 0; k < 8; k += 4) {
      laneButterfly(v[k], v[k + 2], v[k + 2].re, v[k + 2].im);
      laneButterfly(v[k + 1], v[k + 3], v[k + 3].im, -v[k + 3].re);  // -i x
    }
    const LaneComplex x5 = v[5], x6 = v[6], x7 = v[7];
    laneButterfly(v[0], v[4], v[4].re, v[4].im);
    const Lanes s5 = x5.re + x5.im, d5 = x5.im - x5.re;
    laneButterfly(v[1], v[5], c * s5, c * d5);  // c (1 - i) x
    laneButterfly(v[2], v[6], x6.im, -x6.re);   // -i x
    const Lanes d7 = x7.im - x7.re, s7 = x7.re + x7.im;
    laneButterfly(v[3], v[7], c * d7, -(c * s7));  // c (-1 - i) x
  }
  for (int h = 8, t = n / 16; h < n; h *= 2, t /= 2)
    for (int q = 0; q < h; ++q) {
      const Lanes wr = broadcast(w[q * t].re), wi = broadcast(w[q * t].im);
      for (int block = 0; block < n; block += 2 * h) {
        LaneComplex& lo = x[block + q];
        LaneComplex& hi = x[block + h + q];
        laneButterfly(lo, hi, hi.re * wr - hi.im * wi, hi.im * wr + hi.re * wi);
      }
    }
}

inline __m128 conjugateIf(__m128 im, bool conjugate) { return conjugate ? _mm_xor_ps(im, _mm_set1_ps(-0.0f)) : im; }

// Four rows at columns j and j + 1 (one (re, im, re, im) register per row)
// into the real and imaginary lanes of both columns.
inline void rowsToLanes(const __m128 r[4], __m128& reJ, __m128& imJ, __m128& reK, __m128& imK) {
  const __m128 t0 = _mm_unpacklo_ps(r[0], r[1]), t1 = _mm_unpacklo_ps(r[2], r[3]);
  const __m128 t2 = _mm_unpackhi_ps(r[0], r[1]), t3 = _mm_unpackhi_ps(r[2], r[3]);
  reJ = _mm_movelh_ps(t0, t1);
  imJ = _mm_movehl_ps(t1, t0);
  reK = _mm_movelh_ps(t2, t3);
  imK = _mm_movehl_ps(t3, t2);
}

inline void lanesToRows(__m128 reJ, __m128 imJ, __m128 reK, __m128 imK, __m128 r[4]) {
  const __m128 a = _mm_unpacklo_ps(reJ, imJ), b = _mm_unpackhi_ps(reJ, imJ);
  const __m128 c = _mm_unpacklo_ps(reK, imK), d = _mm_unpackhi_ps(reK, imK);
  r[0] = _mm_movelh_ps(a, c);
  r[1] = _mm_movehl_ps(c, a);
  r[2] = _mm_movelh_ps(b, d);
  r[3] = _mm_movehl_ps(d, b);
}

// Eight rows of `width` elements into the lanes, in bit-reversed order
// (element j goes to bitReverse[j]; the permutation is its own inverse).
void gatherRows(const BComplex* rows, int width, const int* bitReverse, bool conjugate, LaneComplex* x) {
  const float* f = reinterpret_cast<const float*>(rows);
  for (int j = 0; j < width; j += 2) {
    __m128 re[2][2], im[2][2];
    for (int half = 0; half < 2; ++half) {
      __m128 r[4];
      for (int l = 0; l < 4; ++l) r[l] = _mm_loadu_ps(f + 2 * ((4 * half + l) * static_cast<int64_t>(width) + j));
      rowsToLanes(r, re[half][0], im[half][0], re[half][1], im[half][1]);
    }
    for (int k = 0; k < 2; ++k) {
      LaneComplex& target = x[bitReverse[j + k]];
      target.re = {re[0][k], re[1][k]};
      target.im = {conjugateIf(im[0][k], conjugate), conjugateIf(im[1][k], conjugate)};
    }
  }
}

void scatterRows(const LaneComplex* x, int width, BComplex* rows) {
  float* f = reinterpret_cast<float*>(rows);
  for (int j = 0; j < width; j += 2) {
    const LaneComplex& e = x[j];
    const LaneComplex& o = x[j + 1];
    __m128 r[4];
    lanesToRows(e.re.a, e.im.a, o.re.a, o.im.a, r);
    for (int l = 0; l < 4; ++l) _mm_storeu_ps(f + 2 * (l * static_cast<int64_t>(width) + j), r[l]);
    lanesToRows(e.re.b, e.im.b, o.re.b, o.im.b, r);
    for (int l = 0; l < 4; ++l) _mm_storeu_ps(f + 2 * ((4 + l) * static_cast<int64_t>(width) + j), r[l]);
  }
}

// Eight adjacent columns of `height` rows into the lanes, rows in
// bit-reversed order.
void gatherColumns(const BComplex* columns, int width, int height, const int* bitReverse, LaneComplex* x) {
  for (int r = 0; r < height; ++r) {
    const float* f = reinterpret_cast<const float*>(columns + bitReverse[r] * static_cast<int64_t>(width));
    const __m128 q0 = _mm_loadu_ps(f), q1 = _mm_loadu_ps(f + 4), q2 = _mm_loadu_ps(f + 8), q3 = _mm_loadu_ps(f + 12);
    x[r].re = {_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(q2, q3, _MM_SHUFFLE(2, 0, 2, 0))};
    x[r].im = {_mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1)), _mm_shuffle_ps(q2, q3, _MM_SHUFFLE(3, 1, 3, 1))};
  }
}

void scatterColumns(const LaneComplex* x, int width, int height, bool conjugate, BComplex* columns) {
  for (int r = 0; r < height; ++r) {
    float* f = reinterpret_cast<float*>(columns + r * static_cast<int64_t>(width));
    const __m128 imA = conjugateIf(x[r].im.a, conjugate), imB = conjugateIf(x[r].im.b, conjugate);
    _mm_storeu_ps(f, _mm_unpacklo_ps(x[r].re.a, imA));
    _mm_storeu_ps(f + 4, _mm_unpackhi_ps(x[r].re.a, imA));
    _mm_storeu_ps(f + 8, _mm_unpacklo_ps(x[r].re.b, imB));
    _mm_storeu_ps(f + 12, _mm_unpackhi_ps(x[r].re.b, imB));
  }
}

}  // namespace

void transform2DLanes(const BComplex* in, BComplex* out, int width, int height, const BFft& rows, const BFft& columns,
                      bool conjugate) {
  std::vector<LaneComplex> lanes(static_cast<size_t>(std::max(width, height)));
  for (int y = 0; y < height; y += lanesC) {
    gatherRows(in + y * static_cast<int64_t>(width), width, rows.bitReverse(), conjugate, lanes.data());
    butterflies(lanes.data(), width, rows.twiddles());
    scatterRows(lanes.data(), width, out + y * static_cast<int64_t>(width));
  }
  for (int x = 0; x < width; x += lanesC) {
    gatherColumns(out + x, width, height, columns.bitReverse(), lanes.data());
    butterflies(lanes.data(), height, columns.twiddles());
    scatterColumns(lanes.data(), width, height, conjugate, out + x);
  }
}

}  // namespace RD
