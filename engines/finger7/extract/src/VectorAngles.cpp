#include "wizard77/VectorAngles.h"

#include <smmintrin.h>

#include <cstring>

#include "finger7/AngleRoot.h"

namespace wizard77 {

namespace {

constexpr std::int16_t kVectorReach = 4095;

std::uint8_t HalfAngle(std::int32_t x, std::int32_t y, bool negateX) {
  return static_cast<std::uint8_t>(finger7::AngleOfVector(negateX ? -x : x, y) / 2);
}

// (big + 128 small) / big per lane for 0 <= small <= big <= 4095 (0 where
// big is 0): below 2^20 over below 2^12, so the float quotient truncates
// to the integer one.
__m128i TangentIndices(__m128i big, __m128i small) {
  const auto half = [](__m128i b, __m128i s) {
    const __m128i n = _mm_add_epi32(b, _mm_slli_epi32(s, 7));
    const __m128i d = _mm_max_epi32(b, _mm_set1_epi32(1));
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
  };
  const __m128i low = half(_mm_cvtepi16_epi32(big), _mm_cvtepi16_epi32(small));
  const __m128i high = half(_mm_cvtepi16_epi32(_mm_srli_si128(big, 8)), _mm_cvtepi16_epi32(_mm_srli_si128(small, 8)));
  return _mm_packs_epi32(low, high);
}

// The tangent table's angles of the eight indices.
__m128i TangentAngles(__m128i index) {
  alignas(16) std::int16_t at[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  const auto& table = finger7::detail::kTangentAngle;
  const auto t = [&](int l) { return static_cast<std::int16_t>(table[static_cast<std::size_t>(at[l])]); };
  return _mm_setr_epi16(t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7));
}

__m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) { return _mm_blendv_epi8(otherwise, ifSet, mask); }

// AngleOfVector of eight vectors with components within +-4095: the octant
// angle base plus or minus the tangent table's angle, the axes apart.
__m128i AnglesOfEight(__m128i x, __m128i y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_abs_epi16(x), b = _mm_abs_epi16(y);
  const __m128i steep = _mm_cmplt_epi16(a, b), left = _mm_cmplt_epi16(x, zero), up = _mm_cmplt_epi16(y, zero);
  const __m128i t = TangentAngles(TangentIndices(_mm_max_epi16(a, b), _mm_min_epi16(a, b)));
  // The table angle counts down from the base in octants 1, 2, 4 and 7.
  const __m128i down = _mm_xor_si128(_mm_xor_si128(steep, left), up);
  const __m128i signedT = _mm_sub_epi16(_mm_xor_si128(t, down), down);
  const auto k = [](std::int16_t v) { return _mm_set1_epi16(v); };
  const __m128i flatBase = Select(left, k(180), Select(up, k(360), zero));
  const __m128i base = Select(steep, Select(up, k(270), k(90)), flatBase);
  __m128i angle = _mm_add_epi16(base, signedT);
  const __m128i onX = _mm_cmpeq_epi16(y, zero), onY = _mm_andnot_si128(onX, _mm_cmpeq_epi16(x, zero));
  angle = Select(onX, Select(left, k(180), zero), angle);
  return Select(onY, Select(up, k(270), k(90)), angle);
}

__m128i Load8(const std::int16_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }

}  // namespace

void HalfAnglesOfVectors(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i vx = Load8(x + i);
    const __m128i vy = Load8(y + i);
    // Components past the reach (-32768's magnitude reads as 32768 here)
    // go one by one.
    const __m128i largest = _mm_max_epu16(_mm_abs_epi16(vx), _mm_abs_epi16(vy));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(largest, _mm_set1_epi16(kVectorReach)), _mm_setzero_si128())) !=
        0xFFFF) {
      for (std::size_t j = i; j < i + 8; ++j) out[j] = HalfAngle(x[j], y[j], negateX);
      continue;
    }
    if (negateX) vx = _mm_sub_epi16(_mm_setzero_si128(), vx);
    const __m128i halves = _mm_srli_epi16(AnglesOfEight(vx, vy), 1);
    const __m128i bytes = _mm_packus_epi16(halves, halves);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  for (; i < n; ++i) out[i] = HalfAngle(x[i], y[i], negateX);
}

}  // namespace wizard77
