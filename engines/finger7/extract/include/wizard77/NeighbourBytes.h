// The eight neighbours of a level-0 pixel read at once, in the order of the
// extractor's steps (E, SE, S, SW, W, NW, N, NE), for per-pixel tests over
// the whole neighbourhood.
// Threads: pure functions of the bytes they read, safe from several threads at once.
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <cstddef>

namespace wizard77 {

// Bytes 0..7 the neighbours in step order, zeros above. Read byte by
// byte: the sweeps and walks have often just written one of them, which a
// wider load would have to wait for.
inline __m128i NeighbourBytes(const std::uint8_t* centre, std::ptrdiff_t width) {
  const std::ptrdiff_t w = width;
  const auto at = [&](std::ptrdiff_t offset, int k) { return std::uint64_t{centre[offset]} << (8 * k); };
  const std::uint64_t v = at(1, 0) | at(w + 1, 1) | at(w, 2) | at(w - 1, 3) | at(-1, 4) | at(-w - 1, 5) | at(-w, 6) |
                          at(1 - w, 7);
  return _mm_cvtsi64_si128(static_cast<long long>(v));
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
