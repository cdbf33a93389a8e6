// Vector helpers of both fingerprint engines on the x86-64-v2 baseline
// (SSE4.1): the lane types, a 16 x 16 byte transpose and the 8192 rounding
// of four 32-bit lanes.
// Threads: pure value operations, safe from several threads at once.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::lanes {

// Lanes of 16 bytes (8 for HalfByteLanes); GCC lowers their operators to SSE
// instructions or to scalar code. Arrays of them keep their alignment,
// which arrays of __m128i do not.
using ByteLanes = std::uint8_t __attribute__((vector_size(16)));
using HalfByteLanes = std::uint8_t __attribute__((vector_size(8)));
using SignedByteLanes = std::int8_t __attribute__((vector_size(16)));
using WordLanes = std::uint16_t __attribute__((vector_size(16)));
using ShortLanes = std::int16_t __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));

// rows[i] byte j becomes rows[j] byte i: neighbouring rows interleaved by
// bytes, then by pairs, quads and halves. A caller that keeps only some rows
// lets the compiler drop the unpacks of the others.
inline void transposeSixteenBytes(__m128i (&rows)[16]) {
  __m128i pairs[16], quads[16], octets[16];
  for (std::size_t p = 0; p < 8; ++p) {  // pairs[p]: pixels 0..7, pairs[p + 8]: 8..15; rows 2p, 2p + 1
    pairs[p] = _mm_unpacklo_epi8(rows[2 * p], rows[2 * p + 1]);
    pairs[p + 8] = _mm_unpackhi_epi8(rows[2 * p], rows[2 * p + 1]);
  }
  for (std::size_t half = 0; half < 2; ++half)  // quads[4 b + q]: pixels 4b..4b+3, rows 4q..4q+3
    for (std::size_t q = 0; q < 4; ++q) {
      const __m128i a = pairs[8 * half + 2 * q], b = pairs[8 * half + 2 * q + 1];
      quads[8 * half + q] = _mm_unpacklo_epi16(a, b);
      quads[8 * half + 4 + q] = _mm_unpackhi_epi16(a, b);
    }
  for (std::size_t b = 0; b < 4; ++b)  // octets[2 m + u]: pixels 2m, 2m+1, rows 8u..8u+7
    for (std::size_t u = 0; u < 2; ++u) {
      const __m128i lo = quads[4 * b + 2 * u], hi = quads[4 * b + 2 * u + 1];
      octets[4 * b + u] = _mm_unpacklo_epi32(lo, hi);
      octets[4 * b + 2 + u] = _mm_unpackhi_epi32(lo, hi);
    }
  for (std::size_t m = 0; m < 8; ++m) {
    rows[2 * m] = _mm_unpacklo_epi64(octets[2 * m], octets[2 * m + 1]);
    rows[2 * m + 1] = _mm_unpackhi_epi64(octets[2 * m], octets[2 * m + 1]);
  }
}

// Per lane (|v| + 4096) >> 13 with v's sign: v / 8192 rounded half away
// from 0, for |v| < 2^31 - 4096.
inline __m128i round8192(__m128i v) {
  return _mm_sign_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_abs_epi32(v), _mm_set1_epi32(4096)), 13), v);
}

inline IntLanes round8192(IntLanes v) {
  return reinterpret_cast<IntLanes>(round8192(reinterpret_cast<__m128i>(v)));
}

inline __m128i loadLanes(const std::int32_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }

inline ByteLanes loadBytes(const std::uint8_t* from) {
  ByteLanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
inline void storeBytes(std::uint8_t* to, ByteLanes v) { std::memcpy(to, &v, sizeof v); }
inline ByteLanes splatBytes(std::uint8_t b) { return reinterpret_cast<ByteLanes>(_mm_set1_epi8(static_cast<char>(b))); }

// Lane by lane, as unsigned bytes.
inline ByteLanes minBytes(ByteLanes a, ByteLanes b) {
  return reinterpret_cast<ByteLanes>(_mm_min_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}
inline ByteLanes maxBytes(ByteLanes a, ByteLanes b) {
  return reinterpret_cast<ByteLanes>(_mm_max_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}
// a - floor, 0 where a is at most floor.
inline ByteLanes excessBytes(ByteLanes a, std::uint8_t floor) {
  return reinterpret_cast<ByteLanes>(_mm_subs_epu8(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(splatBytes(floor))));
}

// All ones where a's lane is at most limit's, else 0.
inline ByteLanes bytesAtMost(ByteLanes a, ByteLanes limit) {
  const __m128i v = reinterpret_cast<__m128i>(a);
  return reinterpret_cast<ByteLanes>(_mm_cmpeq_epi8(_mm_min_epu8(v, reinterpret_cast<__m128i>(limit)), v));
}

// All ones in lanes 0..count-1 (count at most 16), else 0.
inline ByteLanes firstLanes(std::int32_t count) {
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return reinterpret_cast<ByteLanes>(_mm_cmplt_epi8(lane, _mm_set1_epi8(static_cast<char>(count))));
}

// Lane k: from[k / 2], the eight bytes from `from` each twice.
inline ByteLanes doubledBytes(const std::uint8_t* from) {
  const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
  return reinterpret_cast<ByteLanes>(_mm_unpacklo_epi8(eight, eight));
}

// Bit k set where mask lane k is negative (all ones in a comparison's result).
inline std::uint32_t laneBits(SignedByteLanes mask) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
}

// The OR of the sixteen lanes.
inline std::uint8_t orOfBytes(ByteLanes a) {
  __m128i v = reinterpret_cast<__m128i>(a);
  v = _mm_or_si128(v, _mm_srli_si128(v, 8));
  v = _mm_or_si128(v, _mm_srli_si128(v, 4));
  v = _mm_or_si128(v, _mm_srli_si128(v, 2));
  v = _mm_or_si128(v, _mm_srli_si128(v, 1));
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(v));
}

// Bit k set where lane k holds every one of `bits`.
inline std::uint32_t lanesWith(ByteLanes v, std::uint8_t bits) {
  const __m128i b = _mm_set1_epi8(static_cast<char>(bits));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(reinterpret_cast<__m128i>(v), b), b)));
}
// Bit k set where lane k holds none of `bits`.
inline std::uint32_t lanesWithout(ByteLanes v, std::uint8_t bits) {
  const __m128i masked = _mm_and_si128(reinterpret_cast<__m128i>(v), _mm_set1_epi8(static_cast<char>(bits)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(masked, _mm_setzero_si128())));
}

// to[k] = high[k] << 8 | low[k] for the sixteen lanes.
inline void storeWords(std::uint16_t* to, ByteLanes low, ByteLanes high) {
  const __m128i l = reinterpret_cast<__m128i>(low), h = reinterpret_cast<__m128i>(high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(l, h));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(l, h));
}

// Whether all eight values from `from` lie in -limit..limit.
inline bool shortsWithin(const std::int16_t* from, std::int16_t limit) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i high = _mm_set1_epi16(limit), low = _mm_set1_epi16(static_cast<std::int16_t>(-limit));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(v, high), _mm_cmpgt_epi16(low, v))) == 0;
}

// Per lane magnitude with sign's sign, 0 where sign is 0.
inline IntLanes withSignOf(IntLanes magnitude, IntLanes sign) {
  return reinterpret_cast<IntLanes>(_mm_sign_epi32(reinterpret_cast<__m128i>(magnitude), reinterpret_cast<__m128i>(sign)));
}

}  // namespace platform::lanes
