// The ternary table core's vector kernels, inline for the block search: T
// of packed bytes by nibble look-ups, the errors of eight consecutive
// references from prepared row pairs, and the error of one reference from a
// prepared pattern. Each gives exactly the sums of the scalar table error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <smmintrin.h>

namespace RD::stakernels {

// 8 bytes at lowA in the low half, 8 at highA in the high half; neither
// address needs any alignment.
[[gnu::always_inline]] inline __m128i loadTwoHalves(const uint8_t* lowA, const uint8_t* highA) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lowA)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(highA)));
}

// T of each of 16 bytes: T of a byte is T of its low nibble plus T of its
// high nibble, and T's first 16 entries are that nibble table.
class TableOfBytes {
 public:
  explicit TableOfBytes(const uint8_t* tableA)
      : nibblesM(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tableA))), lowM(_mm_set1_epi8(0x0F)) {}
  __m128i operator()(__m128i bytesA) const {
    return _mm_add_epi8(_mm_shuffle_epi8(nibblesM, _mm_and_si128(bytesA, lowM)),
                        _mm_shuffle_epi8(nibblesM, _mm_and_si128(_mm_srli_epi16(bytesA, 4), lowM)));
  }

 private:
  __m128i nibblesM, lowM;
};

// The errors at reference + 0 .. 7 in the low 8 bytes. REQUIRES: an even
// row count of at most 14; 12 bytes readable from each row's start.
[[gnu::always_inline]] inline __m128i errorsAtEight(const uint8_t* tableA, int rowsA, int strideA, const uint8_t* pairsA,
                             const uint8_t* referenceA) {
  const TableOfBytes t(tableA);
  const auto two = [](const uint8_t* aA, const uint8_t* bA) {
    return loadTwoHalves(aA, bA);
  };
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r + 1 < rowsA; r += 2, pairsA += 32, referenceA += 2 * strideA) {
    const __m128i first = _mm_xor_si128(two(referenceA, referenceA + strideA),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairsA)));
    const __m128i second = _mm_xor_si128(two(referenceA + 4, referenceA + strideA + 4),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairsA + 16)));
    sum = _mm_add_epi8(sum, _mm_add_epi8(t(first), t(second)));
  }
  return _mm_add_epi8(sum, _mm_srli_si128(sum, 8));
}

// The errors at reference + 0 .. 15, one row at a time, from the block's
// bytes each repeated 16 times (32 bytes per row: first byte, second byte).
// REQUIRES: at most 15 rows; 20 bytes readable from each row's start.
[[gnu::always_inline]] inline __m128i errorsAtSixteen(const uint8_t* tableA, int rowsA, int strideA,
                                                      const uint8_t* repeatedA, const uint8_t* referenceA) {
  const TableOfBytes t(tableA);
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < rowsA; ++r, repeatedA += 32, referenceA += strideA) {
    const __m128i first = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(referenceA)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(repeatedA)));
    const __m128i second = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(referenceA + 4)),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(repeatedA + 16)));
    sum = _mm_add_epi8(sum, _mm_add_epi8(t(first), t(second)));
  }
  return sum;
}

// errorsAtSixteen at reference + 0 .. 31 from the block's rows of 2 bytes,
// for processors with AVX2. REQUIRES: at most 15 rows; 36 bytes readable
// from each row's start.
[[gnu::target("avx2")]] inline __m256i errorsAtThirtyTwo(const uint8_t* tableA, int rowsA, int strideA,
                                                         const uint8_t* blockA, const uint8_t* referenceA) {
  const __m256i nibbles = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tableA)));
  const __m256i low = _mm256_set1_epi8(0x0F);
  __m256i sum = _mm256_setzero_si256();
  for (int r = 0; r < rowsA; ++r, blockA += 2, referenceA += strideA) {
    const __m256i first = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(referenceA)),
                                           _mm256_set1_epi8(static_cast<char>(blockA[0])));
    const __m256i second = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(referenceA + 4)),
                                            _mm256_set1_epi8(static_cast<char>(blockA[1])));
    const __m256i tFirst = _mm256_add_epi8(_mm256_shuffle_epi8(nibbles, _mm256_and_si256(first, low)),
                                           _mm256_shuffle_epi8(nibbles, _mm256_and_si256(_mm256_srli_epi16(first, 4), low)));
    const __m256i tSecond = _mm256_add_epi8(_mm256_shuffle_epi8(nibbles, _mm256_and_si256(second, low)),
                                            _mm256_shuffle_epi8(nibbles, _mm256_and_si256(_mm256_srli_epi16(second, 4), low)));
    sum = _mm256_add_epi8(sum, _mm256_add_epi8(tFirst, tSecond));
  }
  return sum;
}

// The error at one reference. REQUIRES: at most 8 rows; 8 bytes readable
// from each row's start.
[[gnu::always_inline]] inline int32_t errorAtOne(const uint8_t* tableA, int rowsA, int strideA, const uint8_t* patternA,
                          const uint8_t* referenceA) {
  // Bytes 0 and 4 of rows 2k and 2k + 1 (loaded 8 bytes each) go to lanes
  // 4k to 4k + 3, where the pattern holds the block's bytes of those rows;
  // lanes of missing rows stay 0 in both, so their T is 0.
  alignas(16) static const uint8_t gatherC[4][16] = {
      {0, 4, 8, 12, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
      {128, 128, 128, 128, 0, 4, 8, 12, 128, 128, 128, 128, 128, 128, 128, 128},
      {128, 128, 128, 128, 128, 128, 128, 128, 0, 4, 8, 12, 128, 128, 128, 128},
      {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 0, 4, 8, 12}};
  const TableOfBytes t(tableA);
  __m128i gathered = _mm_setzero_si128();
  for (int r = 0; r < rowsA; r += 2, referenceA += 2 * strideA) {
    __m128i rows = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(referenceA));
    if (r + 1 < rowsA)
      rows = _mm_unpacklo_epi64(rows, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(referenceA + strideA)));
    gathered = _mm_or_si128(gathered,
                            _mm_shuffle_epi8(rows, _mm_load_si128(reinterpret_cast<const __m128i*>(gatherC[r / 2]))));
  }
  const __m128i errors = t(_mm_xor_si128(gathered, _mm_loadu_si128(reinterpret_cast<const __m128i*>(patternA))));
  const __m128i sums = _mm_sad_epu8(errors, _mm_setzero_si128());
  return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 8)));
}

// The table of one reference's bytes from the probe codes by columns (byte
// t of column c at c * heightA + t): 8 bytes of the reference's column from
// its row on, then 8 of the column 4 bytes on. Its low 8 bytes are the
// block's row errors (at most 16 each). patternA: the block's first bytes of
// rows 0 .. 7, then its second bytes, 0 past its rows; rowMaskA: 0xFF in the
// lanes of its rows. REQUIRES: at most 8 rows; 8 bytes readable at both.
[[gnu::always_inline]] inline __m128i rowErrorsAtColumns(const uint8_t* tableA, bool allRowsA,
                                                         std::ptrdiff_t heightA, __m128i rowMaskA,
                                                         __m128i patternA, const uint8_t* columnA) {
  __m128i bytes = loadTwoHalves(columnA, columnA + 4 * heightA);
  if (!allRowsA) bytes = _mm_and_si128(bytes, rowMaskA);
  const __m128i errors = TableOfBytes(tableA)(_mm_xor_si128(bytes, patternA));
  return _mm_add_epi8(errors, _mm_srli_si128(errors, 8));
}

// The error at one reference from the probe codes by columns, as above.
[[gnu::always_inline]] inline int32_t errorAtColumns(const uint8_t* tableA, bool allRowsA, std::ptrdiff_t heightA,
                                                     __m128i rowMaskA, __m128i patternA, const uint8_t* columnA) {
  const __m128i rows = rowErrorsAtColumns(tableA, allRowsA, heightA, rowMaskA, patternA, columnA);
  return _mm_cvtsi128_si32(_mm_sad_epu8(_mm_move_epi64(rows), _mm_setzero_si128()));
}

// The errors of eight references' row errors in 16-bit lanes 0 .. 7.
[[gnu::always_inline]] inline __m128i errorsOfEight(const __m128i* rowErrorsA) {
  const auto two = [&](int iA) {
    return _mm_sad_epu8(_mm_unpacklo_epi64(rowErrorsA[iA], rowErrorsA[iA + 1]), _mm_setzero_si128());
  };
  return _mm_packs_epi32(_mm_packs_epi32(two(0), two(2)), _mm_packs_epi32(two(4), two(6)));
}

// The first of the lowest of eight 16-bit errors: its value in the low 16
// bits, its lane in bits 16 to 18 (phminposuw).
inline unsigned firstLowest(__m128i errorsA) { return unsigned(_mm_cvtsi128_si32(_mm_minpos_epu16(errorsA))); }

}  // namespace RD::stakernels
