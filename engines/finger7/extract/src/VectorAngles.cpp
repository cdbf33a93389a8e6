#include "wizard77/VectorAngles.h"

#include <smmintrin.h>

#include <array>
#include <climits>

#include "finger7/AngleRoot.h"

namespace wizard77 {

namespace {

constexpr std::int16_t kFloatReach = 4095;

// The tangent table's first 128 entries in eight 16-byte pieces. The table
// never falls and its last entries repeat the one at 127, so an index past
// 127 reads as 127.
constexpr std::size_t kTangentLast = 127;
static_assert(finger7::detail::kTangentAngle.size() == 130 && finger7::detail::kTangentAngle[128] == finger7::detail::kTangentAngle[kTangentLast] &&
              finger7::detail::kTangentAngle[129] == finger7::detail::kTangentAngle[kTangentLast]);
static_assert([] {
  for (std::size_t k = 1; k < finger7::detail::kTangentAngle.size(); ++k)
    if (finger7::detail::kTangentAngle[k] < finger7::detail::kTangentAngle[k - 1]) return false;
  return true;
}());
alignas(16) constexpr std::array<std::uint8_t, kTangentLast + 1> kTangentPieces = [] {
  std::array<std::uint8_t, kTangentLast + 1> out{};
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = finger7::detail::kTangentAngle[k];
  return out;
}();

// kTangentAngle of sixteen byte indices (each at most 129). Piece j
// shuffled by index - 16 j gives 0 below the piece (the byte's top bit is
// set), the entry itself inside it, and an entry of the same low bits in an
// earlier piece above it, never more than the entry since the table never
// falls: the largest of the eight is the entry.
__m128i TangentAnglesOfBytes(__m128i index) {
  const __m128i clamped = _mm_min_epu8(index, _mm_set1_epi8(static_cast<char>(kTangentLast)));
  const auto piece = [&clamped](std::size_t j) {
    const __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(kTangentPieces.data() + 16 * j));
    return _mm_shuffle_epi8(table, _mm_sub_epi8(clamped, _mm_set1_epi8(static_cast<char>(16 * j))));
  };
  const __m128i low = _mm_max_epu8(_mm_max_epu8(piece(0), piece(1)), _mm_max_epu8(piece(2), piece(3)));
  const __m128i high = _mm_max_epu8(_mm_max_epu8(piece(4), piece(5)), _mm_max_epu8(piece(6), piece(7)));
  return _mm_max_epu8(low, high);
}

// Eight 16-bit lanes (components within kFloatReach) and four 32-bit
// lanes (no component INT_MIN): the operations the angles take.
struct Words {
  static __m128i Abs(__m128i v) { return _mm_abs_epi16(v); }
  static __m128i Less(__m128i a, __m128i b) { return _mm_cmplt_epi16(a, b); }
  static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  static __m128i Set(std::int32_t v) { return _mm_set1_epi16(static_cast<std::int16_t>(v)); }
  // (big + 128 small) / big (0 where big is 0): the float quotient of below
  // 2^20 over below 2^12 truncates to the integer one.
  static __m128i TangentIndices(__m128i big, __m128i small) {
    const auto half = [](__m128i b, __m128i s) {
      const __m128i n = _mm_add_epi32(b, _mm_slli_epi32(s, 7));
      const __m128i d = _mm_max_epi32(b, _mm_set1_epi32(1));
      return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
    };
    return _mm_packs_epi32(half(_mm_cvtepi16_epi32(big), _mm_cvtepi16_epi32(small)),
                           half(_mm_cvtepi16_epi32(_mm_srli_si128(big, 8)), _mm_cvtepi16_epi32(_mm_srli_si128(small, 8))));
  }
  static __m128i TangentAngles(__m128i index) {
    alignas(16) std::int16_t at[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    const auto t = [&](int l) { return static_cast<std::int16_t>(finger7::detail::kTangentAngle[static_cast<std::size_t>(at[l])]); };
    return _mm_setr_epi16(t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7));
  }
};

struct DoubleWords {
  static __m128i Abs(__m128i v) { return _mm_abs_epi32(v); }
  static __m128i Less(__m128i a, __m128i b) { return _mm_cmplt_epi32(a, b); }
  static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
  static __m128i Max(__m128i a, __m128i b) { return _mm_max_epi32(a, b); }
  static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  static __m128i Set(std::int32_t v) { return _mm_set1_epi32(v); }
  // The double quotient of below 2^39 over below 2^31 truncates to the
  // integer one.
  static __m128i TangentIndices(__m128i big, __m128i small) {
    const auto pair = [](__m128i b, __m128i s) {
      const __m128d n = _mm_add_pd(_mm_cvtepi32_pd(b), _mm_mul_pd(_mm_cvtepi32_pd(s), _mm_set1_pd(128.0)));
      return _mm_cvttpd_epi32(_mm_div_pd(n, _mm_max_pd(_mm_cvtepi32_pd(b), _mm_set1_pd(1.0))));
    };
    return _mm_unpacklo_epi64(pair(big, small), pair(_mm_srli_si128(big, 8), _mm_srli_si128(small, 8)));
  }
  static __m128i TangentAngles(__m128i index) {
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    const auto t = [&](int l) { return static_cast<std::int32_t>(finger7::detail::kTangentAngle[static_cast<std::size_t>(at[l])]); };
    return _mm_setr_epi32(t(0), t(1), t(2), t(3));
  }
};

// Four 32-bit lanes whose components all lie within +-kNearComponentReach: with
// d = big at most 130055, n = big + 128 small <= 129 d stays below 2^24,
// so both are exact in floats; the quotient's float rounding stays below
// the next integer (q <= k + 1 - 1 / d, and 1 / d exceeds half the float
// spacing 2^-16 of quotients up to 129), so it truncates to the integer one.
constexpr std::int32_t kNearComponentReach = 130055;

struct NearDoubleWords : DoubleWords {
  static __m128i TangentIndices(__m128i big, __m128i small) {
    const __m128i n = _mm_add_epi32(big, _mm_slli_epi32(small, 7));
    const __m128i d = _mm_max_epi32(big, _mm_set1_epi32(1));
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
  }
};

__m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) { return _mm_blendv_epi8(otherwise, ifSet, mask); }

// AngleOfVector of every lane from the table angle t of its magnitudes and
// the masks of its steep octants, negative x, negative y and zero
// components: the octant's base angle plus or minus t, the axes apart.
template <typename L>
inline __attribute__((always_inline)) __m128i AssembleAngles(__m128i steep, __m128i left, __m128i up, __m128i xZero, __m128i yZero,
                                                             __m128i t) {
  const __m128i zero = _mm_setzero_si128();
  // The table angle counts down from the base in octants 1, 2, 4 and 7.
  const __m128i down = _mm_xor_si128(_mm_xor_si128(steep, left), up);
  const __m128i signedT = L::Sub(_mm_xor_si128(t, down), down);
  const __m128i flatBase = Select(left, L::Set(180), Select(up, L::Set(360), zero));
  const __m128i base = Select(steep, Select(up, L::Set(270), L::Set(90)), flatBase);
  const __m128i angle = L::Add(base, signedT);
  const __m128i onY = _mm_andnot_si128(yZero, xZero);
  return Select(onY, Select(up, L::Set(270), L::Set(90)), Select(yZero, Select(left, L::Set(180), zero), angle));
}

template <typename L>
inline __attribute__((always_inline)) __m128i AnglesOf(__m128i x, __m128i y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = L::Abs(x), b = L::Abs(y);
  const __m128i t = L::TangentAngles(L::TangentIndices(L::Max(a, b), L::Min(a, b)));
  return AssembleAngles<L>(L::Less(a, b), L::Less(x, zero), L::Less(y, zero), L::Equal(x, zero), L::Equal(y, zero), t);
}

// AnglesOf eight 32-bit lanes within the float reach in 16-bit lanes: the
// table angles looked up together, the octant masks packed (saturation
// keeps the components' signs and zeros).
__m128i NearAnglesOfEight(__m128i x0, __m128i y0, __m128i x1, __m128i y1) {
  const __m128i a0 = _mm_abs_epi32(x0), b0 = _mm_abs_epi32(y0), a1 = _mm_abs_epi32(x1), b1 = _mm_abs_epi32(y1);
  const __m128i i0 = NearDoubleWords::TangentIndices(_mm_max_epi32(a0, b0), _mm_min_epi32(a0, b0));
  const __m128i i1 = NearDoubleWords::TangentIndices(_mm_max_epi32(a1, b1), _mm_min_epi32(a1, b1));
  const __m128i t = _mm_cvtepu8_epi16(TangentAnglesOfBytes(_mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_setzero_si128())));
  const __m128i zero = _mm_setzero_si128(), x = _mm_packs_epi32(x0, x1), y = _mm_packs_epi32(y0, y1);
  const __m128i steep = _mm_packs_epi32(_mm_cmplt_epi32(a0, b0), _mm_cmplt_epi32(a1, b1));
  return AssembleAngles<Words>(steep, _mm_cmplt_epi16(x, zero), _mm_cmplt_epi16(y, zero), _mm_cmpeq_epi16(x, zero),
                               _mm_cmpeq_epi16(y, zero), t);
}

std::uint8_t HalfAngle(std::int32_t x, std::int32_t y, bool negateX) {
  return static_cast<std::uint8_t>(finger7::AngleOfVector(negateX ? -x : x, y) / 2);
}

}  // namespace

void HalfAnglesOfVectorsSse41(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out,
                               std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    // Components past the reach (-32768's magnitude reads as 32768 here)
    // go one by one.
    const __m128i largest = _mm_max_epu16(_mm_abs_epi16(vx), _mm_abs_epi16(vy));
    const __m128i within = _mm_cmpeq_epi16(_mm_subs_epu16(largest, _mm_set1_epi16(kFloatReach)), _mm_setzero_si128());
    if (_mm_movemask_epi8(within) != 0xFFFF) {
      for (std::size_t j = i; j < i + 8; ++j) out[j] = HalfAngle(x[j], y[j], negateX);
      continue;
    }
    if (negateX) vx = _mm_sub_epi16(_mm_setzero_si128(), vx);
    const __m128i halves = _mm_srli_epi16(AnglesOf<Words>(vx, vy), 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(halves, halves));
  }
  for (; i < n; ++i) out[i] = HalfAngle(x[i], y[i], negateX);
}

void HalfAnglesOrDefaultSse41(const std::int32_t x[8], const std::int32_t y[8], std::int32_t otherwise,
                              std::int32_t out[8]) {
  // All eight within the float reach (INT_MIN's magnitude reads as 2^31
  // here): both halves in one straight run.
  const __m128i reach = _mm_set1_epi32(kNearComponentReach);
  const auto within = [&reach](const std::int32_t* v) {
    const __m128i a = _mm_abs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    return _mm_cmpeq_epi32(_mm_min_epu32(a, reach), a);
  };
  if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(within(x), within(x + 4)), _mm_and_si128(within(y), within(y + 4)))) == 0xFFFF) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x)), x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4));
    const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 4));
    const __m128i halves = _mm_srli_epi16(NearAnglesOfEight(x0, y0, x1, y1), 1);
    const __m128i low = _mm_cvtepu16_epi32(halves), high = _mm_cvtepu16_epi32(_mm_srli_si128(halves, 8));
    const __m128i zero = _mm_setzero_si128(), fallback = _mm_set1_epi32(otherwise);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Select(_mm_cmpeq_epi32(_mm_or_si128(x0, y0), zero), fallback, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), Select(_mm_cmpeq_epi32(_mm_or_si128(x1, y1), zero), fallback, high));
    return;
  }
  for (std::size_t i = 0; i < 8; i += 4) {
    const __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    const __m128i lowest = _mm_set1_epi32(INT_MIN);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(vx, lowest), _mm_cmpeq_epi32(vy, lowest))) != 0) {
      for (std::size_t j = i; j < i + 4; ++j)
        out[j] = x[j] != 0 || y[j] != 0 ? finger7::AngleOfVector(x[j], y[j]) / 2 : otherwise;
      continue;
    }
    const __m128i none = _mm_cmpeq_epi32(_mm_or_si128(vx, vy), _mm_setzero_si128());
    const __m128i largest = _mm_max_epi32(_mm_abs_epi32(vx), _mm_abs_epi32(vy));
    const bool near = _mm_movemask_epi8(_mm_cmpgt_epi32(largest, _mm_set1_epi32(kNearComponentReach))) == 0;
    const __m128i halves = _mm_srli_epi32(near ? AnglesOf<NearDoubleWords>(vx, vy) : AnglesOf<DoubleWords>(vx, vy), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Select(none, _mm_set1_epi32(otherwise), halves));
  }
}

}  // namespace wizard77
