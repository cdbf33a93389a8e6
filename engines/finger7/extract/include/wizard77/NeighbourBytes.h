// The eight neighbours of a level-0 pixel read at once, in the order of the
// extractor's steps (E, SE, S, SW, W, NW, N, NE), for per-pixel tests over
// the whole neighbourhood.
// Threads: pure functions of the bytes they read, safe from several threads at once.
#pragma once

#include <smmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace wizard77 {

// Bytes 0..7 the neighbours in step order, zeros above.
// REQUIRES: the bytes from centre - width - 2 to centre + width + 1 readable.
inline __m128i NeighbourBytes(const std::uint8_t* centre, std::ptrdiff_t width) {
  // Bytes 0..3 the row above from two left of the centre, 4..7 the centre's
  // row, 8..11 the row below.
  std::array<std::uint32_t, 4> rows{};
  std::memcpy(&rows[0], centre - width - 2, 4);
  std::memcpy(&rows[1], centre - 2, 4);
  std::memcpy(&rows[2], centre + width - 2, 4);
  __m128i v;
  std::memcpy(&v, rows.data(), sizeof v);
  return _mm_shuffle_epi8(v, _mm_setr_epi8(7, 11, 10, 9, 5, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1));
}

// Bit k set where neighbour k is at most limit.
inline std::uint8_t NeighboursAtMost(__m128i neighbours, std::uint8_t limit) {
  const __m128i t = _mm_set1_epi8(static_cast<char>(limit));
  return static_cast<std::uint8_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(neighbours, t), neighbours)));
}

// Bit k set where neighbour k equals value.
inline std::uint8_t NeighboursEqual(__m128i neighbours, std::uint8_t value) {
  return static_cast<std::uint8_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(neighbours, _mm_set1_epi8(static_cast<char>(value)))));
}

// Bit k set where neighbour k has none of `bits`.
inline std::uint8_t NeighboursWithout(__m128i neighbours, std::uint8_t bits) {
  const __m128i masked = _mm_and_si128(neighbours, _mm_set1_epi8(static_cast<char>(bits)));
  return static_cast<std::uint8_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(masked, _mm_setzero_si128())));
}

}  // namespace wizard77
