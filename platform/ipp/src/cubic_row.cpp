#include "cubic_row.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

// Everything here runs only after HasAvx2() said yes.
#define IPP_AVX2 __attribute__((target("avx2,fma")))
#define IPP_AVX2_INLINE inline __attribute__((target("avx2,fma"), always_inline))

namespace platform::ipp::detail {
namespace {

constexpr int kLanes = CubicRow8u::kGroup;

// Source positions of eight pixels: byte offsets of their neighbourhoods' first
// pixel from the region's origin, and the fractions past the pixel at tap 1.
struct Points {
  __m256i offsets;
  __m256 fx, fy;
};

// Keys weights of the taps at -1, 0, 1, 2 for fractions t in [0, 1).
IPP_AVX2_INLINE void KeysWeights(__m256 t, __m256 w[4]) {
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), t2 = _mm256_mul_ps(t, t);
  // w0 = ((1 - t/2) t - 1/2) t, w1 = (3t/2 - 5/2) t^2 + 1, w2 = ((2 - 3t/2) t + 1/2) t, w3 = (t/2 - 1/2) t^2
  w[0] = _mm256_mul_ps(_mm256_fmsub_ps(_mm256_fnmadd_ps(half, t, one), t, half), t);
  w[1] = _mm256_fmadd_ps(_mm256_fmsub_ps(_mm256_set1_ps(1.5f), t, _mm256_set1_ps(2.5f)), t2, one);
  w[2] = _mm256_mul_ps(_mm256_fmadd_ps(_mm256_fnmadd_ps(_mm256_set1_ps(1.5f), t, _mm256_set1_ps(2.0f)), t, half), t);
  w[3] = _mm256_mul_ps(_mm256_fmsub_ps(half, t, half), t2);
}

IPP_AVX2_INLINE __m256 Byte(__m256i v, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF)));
}

// Rounds and saturates to bytes.
IPP_AVX2_INLINE void StoreRounded(__m256 v, std::uint8_t* out) {
  const __m256 r = _mm256_floor_ps(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
  const __m256i n =
      _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(r, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
  // Packing works within 128-bit halves: bytes 0-3 of each half hold its four values.
  const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(n, n), _mm256_setzero_si256());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0))));
}

// One channel: each 32-bit load is a row's four taps (plain loads outrun the gather instruction).
IPP_AVX2_INLINE void InterpolateGray(const std::uint8_t* origin, std::int32_t step, const Points& p,
                                     std::uint8_t* out) {
  alignas(32) std::int32_t offsets[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), p.offsets);
  __m256 wx[4], wy[4];
  KeysWeights(p.fx, wx);
  KeysWeights(p.fy, wy);
  __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    std::int32_t taps[kLanes];
    for (int l = 0; l < kLanes; ++l) std::memcpy(&taps[l], origin + offsets[l] + std::ptrdiff_t(j) * step, 4);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps));
    __m256 s = _mm256_mul_ps(wx[0], Byte(v, 0));
    s = _mm256_fmadd_ps(wx[1], Byte(v, 8), s);
    s = _mm256_fmadd_ps(wx[2], Byte(v, 16), s);
    s = _mm256_fmadd_ps(wx[3], Byte(v, 24), s);
    acc = _mm256_fmadd_ps(wy[j], s, acc);
  }
  StoreRounded(acc, out);
}

// Transposes eight vectors: afterwards r[l] holds lane l of each input, in input order.
IPP_AVX2_INLINE void Transpose8(__m256 r[8]) {
  __m256 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
    u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
    u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
    u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
  }
  for (int i = 0; i < 4; ++i) {
    r[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    r[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
}

// Three channels, pixel by pixel. A neighbourhood row is 12 bytes, read as
// columns 0-7 (taps 0 and 1, weighted in lanes 0-5) and columns 4-11 (taps 2
// and 3, lanes 2-7); the rows are weighted first, then the taps.
IPP_AVX2_INLINE void InterpolateRgb(const std::uint8_t* origin, std::int32_t step, const Points& p,
                                    std::uint8_t* out) {
  alignas(32) std::int32_t offsets[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), p.offsets);
  __m256 w[8], wyj[4];
  KeysWeights(p.fx, w);
  KeysWeights(p.fy, wyj);
  alignas(32) float wy[4][kLanes];
  for (int j = 0; j < 4; ++j) _mm256_store_ps(wy[j], wyj[j]), w[4 + j] = _mm256_setzero_ps();
  Transpose8(w);  // w[l] = wx0..wx3 of pixel l, then zeros
  const __m256i spreadA = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 4, 4), spreadB = _mm256_setr_epi32(4, 4, 2, 2, 2, 3, 3, 3);
  const __m256i down2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 0), down3 = _mm256_setr_epi32(3, 4, 5, 3, 4, 5, 3, 4);
  float values[kLanes * 3 + 5];  // each pixel stores eight lanes; the next pixel overwrites the last five
  for (int l = 0; l < kLanes; ++l) {
    const std::uint8_t* row = origin + offsets[l];
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j, row += step) {
      const __m256 weight = _mm256_broadcast_ss(&wy[j][l]);
      const __m256 head =
          _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row))));
      const __m256 tail =
          _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4))));
      a = _mm256_fmadd_ps(weight, head, a);
      b = _mm256_fmadd_ps(weight, tail, b);
    }
    a = _mm256_mul_ps(a, _mm256_permutevar8x32_ps(w[l], spreadA));
    b = _mm256_mul_ps(b, _mm256_permutevar8x32_ps(w[l], spreadB));
    // r0 g0 b0 r1 g1 b1 plus r2 g2 b2 r3 g3 b3 (lanes 6 and 7 are 0), then the two taps of each half
    const __m256 half = _mm256_add_ps(a, _mm256_permutevar8x32_ps(b, down2));
    _mm256_storeu_ps(values + 3 * l, _mm256_add_ps(half, _mm256_permutevar8x32_ps(half, down3)));
  }
  for (int i = 0; i < kLanes * 3; i += kLanes) StoreRounded(_mm256_loadu_ps(values + i), out + i);
}

template <int kChannels>
IPP_AVX2_INLINE void Interpolate(const std::uint8_t* origin, std::int32_t step, const Points& p, std::uint8_t* out) {
  if constexpr (kChannels == 1)
    InterpolateGray(origin, step, p, out);
  else
    InterpolateRgb(origin, step, p, out);
}

// Coordinates within 1e-9 of an integer become that integer (as in the scalar path).
IPP_AVX2_INLINE __m256d Snap(__m256d v) {
  const __m256d r = _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(v, r));
  return _mm256_blendv_pd(v, r, _mm256_cmp_pd(off, _mm256_set1_pd(1e-9), _CMP_LT_OQ));
}

struct Frame {
  int width, height, channels;
  std::int32_t step;
  double regionX, regionY;
  double left, right, top, bottom;  // the region's extent in image coordinates
};

enum class Group { kInterior, kOutside, kMixed };

// Source points of the eight pixels from X on: kInterior when every 4 x 4 neighbourhood
// lies inside the region (`p` is set), kOutside when every point lies outside it.
IPP_AVX2_INLINE Group AffinePoints(int X, int Y, const AffineSource& m, const Frame& f, Points& p) {
  const __m256d dy = _mm256_set1_pd(Y - m.y0), one = _mm256_set1_pd(1);
  __m128i offsets[2];
  __m128 fx[2], fy[2];
  bool outside = false;  // the first four points lie outside
  for (int h = 0; h < 2; ++h) {
    const __m256d dx =
        _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(X + 4 * h), _mm256_setr_pd(0, 1, 2, 3)), _mm256_set1_pd(m.x0));
    __m256d sx = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.i00), dx), _mm256_mul_pd(_mm256_set1_pd(m.i01), dy));
    __m256d sy = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.i10), dx), _mm256_mul_pd(_mm256_set1_pd(m.i11), dy));
    sx = Snap(sx);
    sy = Snap(sy);
    // The caller's test for a point inside the region, in image coordinates; NaN is neither inside nor outside.
    const __m256d in = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(sx, _mm256_set1_pd(f.left), _CMP_GE_OQ),
                                                   _mm256_cmp_pd(sx, _mm256_set1_pd(f.right), _CMP_LT_OQ)),
                                     _mm256_and_pd(_mm256_cmp_pd(sy, _mm256_set1_pd(f.top), _CMP_GE_OQ),
                                                   _mm256_cmp_pd(sy, _mm256_set1_pd(f.bottom), _CMP_LT_OQ)));
    sx = _mm256_sub_pd(sx, _mm256_set1_pd(f.regionX));
    sy = _mm256_sub_pd(sy, _mm256_set1_pd(f.regionY));
    const __m256d left = _mm256_floor_pd(sx), top = _mm256_floor_pd(sy);
    const __m256d interior = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(left, one, _CMP_GE_OQ),
                      _mm256_cmp_pd(left, _mm256_set1_pd(f.width - 3), _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(top, one, _CMP_GE_OQ),
                      _mm256_cmp_pd(top, _mm256_set1_pd(f.height - 3), _CMP_LE_OQ)));
    if (_mm256_movemask_pd(interior) != 0xF) {
      const __m256d numbers = _mm256_and_pd(_mm256_cmp_pd(sx, sx, _CMP_ORD_Q), _mm256_cmp_pd(sy, sy, _CMP_ORD_Q));
      const bool allOutside = _mm256_movemask_pd(in) == 0 && _mm256_movemask_pd(numbers) == 0xF;
      if (!allOutside || (h == 1 && !outside)) return Group::kMixed;
      outside = true;
      continue;
    }
    if (outside) return Group::kMixed;
    const __m128i col = _mm_sub_epi32(_mm256_cvttpd_epi32(left), _mm_set1_epi32(1));
    const __m128i row = _mm_sub_epi32(_mm256_cvttpd_epi32(top), _mm_set1_epi32(1));
    offsets[h] =
        _mm_add_epi32(_mm_mullo_epi32(row, _mm_set1_epi32(f.step)), _mm_mullo_epi32(col, _mm_set1_epi32(f.channels)));
    fx[h] = _mm256_cvtpd_ps(_mm256_sub_pd(sx, left));
    fy[h] = _mm256_cvtpd_ps(_mm256_sub_pd(sy, top));
  }
  if (outside) return Group::kOutside;
  p.offsets = _mm256_set_m128i(offsets[1], offsets[0]);
  p.fx = _mm256_set_m128(fx[1], fx[0]);
  p.fy = _mm256_set_m128(fy[1], fy[0]);
  return Group::kInterior;
}

template <int kChannels>
IPP_AVX2 int AffineRun(const std::uint8_t* origin, const Frame& frame, const AffineSource& map, int X, int Y, int x,
                       int end, std::uint8_t* row) {
  Points p;
  for (; x + kLanes <= end; x += kLanes, X += kLanes) {
    const Group group = AffinePoints(X, Y, map, frame, p);
    if (group == Group::kMixed) break;
    if (group == Group::kInterior) Interpolate<kChannels>(origin, frame.step, p, row + std::ptrdiff_t(x) * kChannels);
  }
  return x;
}

template <int kChannels>
IPP_AVX2 void QueuedEight(const std::uint8_t* origin, std::int32_t step, const std::int32_t* offsets, const float* fx,
                          const float* fy, std::uint8_t* out) {
  const Points p{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets)), _mm256_loadu_ps(fx),
                 _mm256_loadu_ps(fy)};
  Interpolate<kChannels>(origin, step, p, out);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

}  // namespace

CubicRow8u::CubicRow8u(const std::uint8_t* origin, std::int64_t step, int width, int height, int channels,
                       int capacity)
    : origin_(origin), step_(step), width_(width), height_(height), channels_(channels) {
  enabled_ = HasAvx2() && (channels == 1 || channels == 3) && height >= 4 && width >= 4 && step > 0 &&
             step * height + std::int64_t(width) * channels < (std::int64_t(1) << 31);
  if (!enabled_) return;
  // Room for a full last batch: its spare lanes repeat the first pixel.
  const std::size_t room = static_cast<std::size_t>(capacity) + kLanes;
  offsets_.resize(room);
  xs_.resize(room);
  fx_.resize(room);
  fy_.resize(room);
}

int CubicRow8u::AffineGroups(std::uint8_t* row, int x, int end, int X, int Y, const AffineSource& map,
                             int regionX, int regionY) const {
  if (!enabled_) return x;
  const Frame frame{width_,         height_,           channels_,
                    static_cast<std::int32_t>(step_), double(regionX), double(regionY),
                    regionX - 0.5,  regionX + width_ - 0.5, regionY - 0.5,
                    regionY + height_ - 0.5};
  return channels_ == 1 ? AffineRun<1>(origin_, frame, map, X, Y, x, end, row)
                        : AffineRun<3>(origin_, frame, map, X, Y, x, end, row);
}

void CubicRow8u::Flush(std::uint8_t* row) {
  std::uint8_t pixels[kLanes * 3];
  const auto step = static_cast<std::int32_t>(step_);
  for (int b = 0; b < count_; b += kLanes) {
    const int n = std::min(kLanes, count_ - b);
    for (int l = n; l < kLanes; ++l) offsets_[b + l] = offsets_[b], fx_[b + l] = fy_[b + l] = 0;
    (channels_ == 1 ? QueuedEight<1> : QueuedEight<3>)(origin_, step, &offsets_[b], &fx_[b], &fy_[b], pixels);
    if (xs_[b + n - 1] - xs_[b] == n - 1) {  // a run of neighbouring pixels
      std::memcpy(row + std::ptrdiff_t(xs_[b]) * channels_, pixels, std::size_t(n) * channels_);
      continue;
    }
    for (int l = 0; l < n; ++l)
      std::memcpy(row + std::ptrdiff_t(xs_[b + l]) * channels_, pixels + l * channels_, std::size_t(channels_));
  }
  count_ = 0;
}

}  // namespace platform::ipp::detail
