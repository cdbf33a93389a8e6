#include "cubic_row.h"

#include <immintrin.h>

#include <cstring>

namespace platform::ipp::detail {
namespace {

constexpr int kLanes = 8;

// Keys weights of the taps at -1, 0, 1, 2 for fractions t in [0, 1).
inline __attribute__((target("avx2,fma"), always_inline)) void KeysWeights(__m256 t, __m256 w[4]) {
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), t2 = _mm256_mul_ps(t, t);
  // w0 = ((1 - t/2) t - 1/2) t, w1 = (3t/2 - 5/2) t^2 + 1, w2 = ((2 - 3t/2) t + 1/2) t, w3 = (t/2 - 1/2) t^2
  w[0] = _mm256_mul_ps(_mm256_fmsub_ps(_mm256_fnmadd_ps(half, t, one), t, half), t);
  w[1] = _mm256_fmadd_ps(_mm256_fmsub_ps(_mm256_set1_ps(1.5f), t, _mm256_set1_ps(2.5f)), t2, one);
  w[2] = _mm256_mul_ps(_mm256_fmadd_ps(_mm256_fnmadd_ps(_mm256_set1_ps(1.5f), t, _mm256_set1_ps(2.0f)), t, half), t);
  w[3] = _mm256_mul_ps(_mm256_fmsub_ps(half, t, half), t2);
}

inline __attribute__((target("avx2,fma"), always_inline)) __m256 Byte(__m256i v, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF)));
}

// Four bytes at each of eight offsets; plain loads outrun the gather instruction here.
inline __attribute__((target("avx2,fma"), always_inline)) __m256i Load8(const std::uint8_t* base,
                                                                         const std::int32_t* offsets) {
  alignas(32) std::int32_t v[kLanes];
  for (int l = 0; l < kLanes; ++l) std::memcpy(&v[l], base + offsets[l], 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// Rounds and saturates `count` values to bytes.
inline __attribute__((target("avx2,fma"), always_inline)) void StoreBytes(const float* values, int count,
                                                                           std::uint8_t* out) {
  alignas(32) std::int32_t lanes[kLanes];
  for (int i = 0; i < count; i += kLanes) {
    __m256 r = _mm256_floor_ps(_mm256_add_ps(_mm256_loadu_ps(values + i), _mm256_set1_ps(0.5f)));
    r = _mm256_min_ps(_mm256_max_ps(r, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_cvttps_epi32(r));
    for (int l = 0; l < kLanes; ++l) out[i + l] = static_cast<std::uint8_t>(lanes[l]);
  }
}

// One channel: each 32-bit load is a row's four taps.
__attribute__((target("avx2,fma"))) void InterpolateGray8(const std::uint8_t* origin, std::int32_t step,
                                                          const std::int32_t* offsets, const float* fx,
                                                          const float* fy, std::uint8_t* out) {
  __m256 wx[4], wy[4];
  KeysWeights(_mm256_loadu_ps(fx), wx);
  KeysWeights(_mm256_loadu_ps(fy), wy);
  __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m256i v = Load8(origin + std::ptrdiff_t(j) * step, offsets);
    __m256 s = _mm256_mul_ps(wx[0], Byte(v, 0));
    s = _mm256_fmadd_ps(wx[1], Byte(v, 8), s);
    s = _mm256_fmadd_ps(wx[2], Byte(v, 16), s);
    s = _mm256_fmadd_ps(wx[3], Byte(v, 24), s);
    acc = _mm256_fmadd_ps(wy[j], s, acc);
  }
  alignas(32) float values[kLanes];
  _mm256_store_ps(values, acc);
  StoreBytes(values, kLanes, out);
}

// Transposes eight vectors: afterwards r[l] holds lane l of each input, in input order.
inline __attribute__((target("avx2,fma"), always_inline)) void Transpose8(__m256 r[8]) {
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

// Three channels, pixel by pixel: a neighbourhood row is 12 bytes (taps 0-2 as
// eight bytes, the rest as four), the rows are weighted first, then the taps.
__attribute__((target("avx2,fma"))) void InterpolateRgb8(const std::uint8_t* origin, std::int32_t step,
                                                         const std::int32_t* offsets, const float* fx,
                                                         const float* fy, std::uint8_t* out) {
  __m256 w[8];
  KeysWeights(_mm256_loadu_ps(fx), w);
  KeysWeights(_mm256_loadu_ps(fy), w + 4);
  Transpose8(w);  // w[l] = wx0..wx3, wy0..wy3 of pixel l
  const __m256i spreadA = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), spreadB = _mm256_setr_epi32(2, 3, 3, 3, 3, 3, 3, 3);
  float values[kLanes * 3 + 1];  // each pixel stores four lanes; the next pixel overwrites the fourth
  for (int l = 0; l < kLanes; ++l) {
    const std::uint8_t* p = origin + offsets[l];
    __m256 a = _mm256_setzero_ps();
    __m128 b = _mm_setzero_ps();
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j, p += step) {
      const __m256 wy = _mm256_permutevar8x32_ps(w[l], _mm256_set1_epi32(4 + j));
      std::int32_t tail;
      std::memcpy(&tail, p + 8, 4);
      const __m256 head =
          _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
      a = _mm256_fmadd_ps(wy, head, a);
      b = _mm_fmadd_ps(_mm256_castps256_ps128(wy), _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(tail))), b);
    }
    // a = r0 g0 b0 r1 g1 b1 r2 g2, b = b2 r3 g3 b3 once weighted by the taps
    a = _mm256_mul_ps(a, _mm256_permutevar8x32_ps(w[l], spreadA));
    b = _mm_mul_ps(b, _mm256_castps256_ps128(_mm256_permutevar8x32_ps(w[l], spreadB)));
    const __m128i lo = _mm_castps_si128(_mm256_castps256_ps128(a)), hi = _mm_castps_si128(_mm256_extractf128_ps(a, 1));
    const __m128i bi = _mm_castps_si128(b);
    __m128 sum = _mm_add_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(_mm_alignr_epi8(hi, lo, 12)));
    sum = _mm_add_ps(sum, _mm_castsi128_ps(_mm_alignr_epi8(bi, hi, 8)));
    sum = _mm_add_ps(sum, _mm_castsi128_ps(_mm_srli_si128(bi, 4)));
    _mm_storeu_ps(values + 3 * l, sum);
  }
  StoreBytes(values, kLanes * 3, out);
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

void CubicRow8u::Flush(std::uint8_t* row) {
  std::uint8_t pixels[kLanes * 3];
  for (int b = 0; b < count_; b += kLanes) {
    const int n = std::min(kLanes, count_ - b);
    for (int l = n; l < kLanes; ++l) offsets_[b + l] = offsets_[b], fx_[b + l] = fy_[b + l] = 0;
    auto* interpolate = channels_ == 1 ? InterpolateGray8 : InterpolateRgb8;
    interpolate(origin_, static_cast<std::int32_t>(step_), &offsets_[b], &fx_[b], &fy_[b], pixels);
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
