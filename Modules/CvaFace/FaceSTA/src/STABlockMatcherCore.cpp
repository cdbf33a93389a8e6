/*
 * Measures how far a small block of gallery codes lies from the probe codes at a position, as a
 * sum of per-code differences where a smaller sum is a better match. makeBlockMatcherCore picks
 * one class for the block width and code format: the packed classes compare four codes per table
 * lookup, the others go byte by byte through STAComputeError. In the ternary class the prepare
 * methods lay the block out for wide comparisons. The lookup tables are built once as function
 * statics and only read afterwards.
 */
#include "sta/STABlockMatcherCore.h"

#include "STATableKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace RD {

namespace {
// Indexed by the XOR of two codes: 0 ^ 1 = 1 and 1 ^ 2 = 3 both mean distance 1, and 0 ^ 2 = 2
// means distance 2. This relies on codes 0 to 2, because 0 ^ 3 would also count as 1.
constexpr uint8_t fieldDistanceC[4] = {0, 1, 2, 1};
}  // namespace

const std::array<uint8_t, 256>& STABlockMatcherCore15bitLUT::table() {
  static const std::array<uint8_t, 256> t = [] {
    std::array<uint8_t, 256> out{};
    // Each entry adds the distances of four 2-bit fields, so it is at most 8. For x = 0x9C the
    // fields from the low end are 0, 3, 1, 2, which gives 0 + 1 + 1 + 2 = 4.
    for (int x = 0; x < 256; ++x)
      out[size_t(x)] = static_cast<uint8_t>(fieldDistanceC[x & 3] + fieldDistanceC[(x >> 2) & 3] +
                                            fieldDistanceC[(x >> 4) & 3] + fieldDistanceC[(x >> 6) & 3]);
    return out;
  }();
  return t;
}

STABlockMatcherCore15bitLUT::STABlockMatcherCore15bitLUT(int stride, int rows)
    : strideM(stride), rowsM(rows), tableM(table().data()) {}

// Lane i of the result is the error at reference + i. Each reference byte holds four codes, so the
// block's second byte is compared four bytes further on, and a row reads 20 reference bytes. A row
// adds at most 16 to a lane and the lanes are 8 bits wide: 15 rows reach 240 at most, while 16
// rows could reach 256 and wrap to 0.
void STABlockMatcherCore15bitLUT::errorsAtSixteen(const uint8_t* block, const uint8_t* reference, uint8_t* out) const {
  const stakernels::TableOfBytes t(tableM);
  __m128i sum = _mm_setzero_si128();
  for (int r = 0; r < rowsM; ++r, block += 2, reference += strideM) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + 4));
    sum = _mm_add_epi8(sum, _mm_add_epi8(t(_mm_xor_si128(first, _mm_set1_epi8(static_cast<char>(block[0])))),
                                         t(_mm_xor_si128(second, _mm_set1_epi8(static_cast<char>(block[1]))))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sum);
}

// Writes 32 bytes for every two rows; a last unpaired row is not written.
void STABlockMatcherCore15bitLUT::prepareRowPairs(const uint8_t* block, uint8_t* pairs) const {
  // Per pair: the first bytes of its two rows, 8 lanes each, then the second bytes.
  for (int r = 0; r + 1 < rowsM; r += 2, block += 4, pairs += 32) {
    std::memset(pairs, block[0], 8);
    std::memset(pairs + 8, block[2], 8);
    std::memset(pairs + 16, block[1], 8);
    std::memset(pairs + 24, block[3], 8);
  }
}

void STABlockMatcherCore15bitLUT::errorsAtEight(const uint8_t* pairs, const uint8_t* reference, uint8_t* out) const {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), stakernels::errorsAtEight(tableM, rowsM, strideM, pairs, reference));
}

void STABlockMatcherCore15bitLUT::prepareRepeated(const uint8_t* block, uint8_t* repeated) const {
  for (int r = 0; r < rowsM; ++r, block += 2, repeated += 32) {
    std::memset(repeated, block[0], 16);
    std::memset(repeated + 16, block[1], 16);
  }
}

// The pattern is 16 bytes at two per row, so rowsM must not exceed 8; fewer rows leave zeros
// behind them.
void STABlockMatcherCore15bitLUT::prepareOne(const uint8_t* block, uint8_t* pattern) const {
  std::memset(pattern, 0, 16);
  std::memcpy(pattern, block, size_t(2 * rowsM));
}

// Same bytes as prepareOne but split by column, first bytes in 0 .. 7 and second bytes in 8 .. 15,
// to suit a probe stored by columnsOf, where a column's rows are adjacent. Again at most 8 rows
// fit.
void STABlockMatcherCore15bitLUT::prepareColumns(const uint8_t* block, uint8_t* pattern) const {
  std::memset(pattern, 0, 16);
  for (int r = 0; r < rowsM; ++r) {
    pattern[r] = block[2 * r];
    pattern[8 + r] = block[2 * r + 1];
  }
}

// Transposes the codes so that the byte at column c, row t lands at c * h + t. The output needs w
// * h + 16 bytes and must not overlap the input. Negative sizes count as 0.
void STABlockMatcherCore15bitLUT::columnsOf(const uint8_t* codes, int w, int h, uint8_t* columns) {
  const size_t uw = size_t(std::max(w, 0)), uh = size_t(std::max(h, 0));
  const auto load = [&](size_t t, size_t c) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + t * uw + c));
  };
  const auto store = [&](size_t t, size_t c, __m128i twoColumns) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + c * uh + t), twoColumns);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + (c + 1) * uh + t), _mm_unpackhi_epi64(twoColumns, twoColumns));
  };
  // Tiles of 8 x 8 bytes by unpacking; the rest byte by byte.
  size_t t = 0;
  for (; t + 8 <= uh; t += 8) {
    size_t c = 0;
    for (; c + 8 <= uw; c += 8) {
      const __m128i s0 = _mm_unpacklo_epi8(load(t, c), load(t + 1, c));
      const __m128i s1 = _mm_unpacklo_epi8(load(t + 2, c), load(t + 3, c));
      const __m128i s2 = _mm_unpacklo_epi8(load(t + 4, c), load(t + 5, c));
      const __m128i s3 = _mm_unpacklo_epi8(load(t + 6, c), load(t + 7, c));
      // Columns 0 .. 3 and 4 .. 7 of rows 0 .. 3, then of rows 4 .. 7.
      const __m128i u0 = _mm_unpacklo_epi16(s0, s1), u1 = _mm_unpackhi_epi16(s0, s1);
      const __m128i u2 = _mm_unpacklo_epi16(s2, s3), u3 = _mm_unpackhi_epi16(s2, s3);
      // After three rounds of unpacking each register holds two whole columns of eight rows, which
      // store splits over two output columns.
      store(t, c, _mm_unpacklo_epi32(u0, u2));
      store(t, c + 2, _mm_unpackhi_epi32(u0, u2));
      store(t, c + 4, _mm_unpacklo_epi32(u1, u3));
      store(t, c + 6, _mm_unpackhi_epi32(u1, u3));
    }
    for (; c < uw; ++c)
      for (size_t k = t; k < t + 8; ++k) columns[c * uh + k] = codes[k * uw + c];
  }
  for (; t < uh; ++t)
    for (size_t c = 0; c < uw; ++c) columns[c * uh + t] = codes[t * uw + c];
  // The zeroed tail lets a 16-byte load start at any code, even the last, without leaving the
  // buffer or reading unset bytes.
  std::memset(columns + uw * uh, 0, 16);
}

int32_t STABlockMatcherCore15bitLUT::errorAtOne(const uint8_t* pattern, const uint8_t* reference) const {
  return stakernels::errorAtOne(tableM, rowsM, strideM, pattern, reference);
}

// Indexed by a pair of bytes rather than their XOR, because with code 3 in use the XOR no longer
// fixes the difference: 1 and 2 differ by 1, 0 and 3 by 3, yet both pairs XOR to 3.
const uint8_t* STABlockMatcherCore2bitLUT::table() {
  static const std::vector<uint8_t> t = [] {
    std::vector<uint8_t> out(65536);
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) sum += std::abs(((i >> 2 * k) & 3) - ((j >> 2 * k) & 3));
        out[size_t(i) * 256 + size_t(j)] = static_cast<uint8_t>(sum);
      }
    return out;
  }();
  return t.data();
}

// Builds the table now, so the first computeError does not bear the cost.
STABlockMatcherCore2bitLUT::STABlockMatcherCore2bitLUT(int stride, int rows) : strideM(stride), rowsM(rows) {
  table();
}

int32_t STABlockMatcherCore2bitLUT::computeError(const uint8_t* block, const uint8_t* reference) const {
  const uint8_t* t = table();
  int32_t sum = 0;
  for (int r = 0; r < rowsM; ++r, block += 2, reference += strideM)
    sum += t[reference[0] * 256 + block[0]] + t[reference[4] * 256 + block[1]];
  return sum;
}

// The block is dense, so it advances by width per row, while the reference advances by its own
// stride.
int32_t STAComputeError(const uint8_t* block, const uint8_t* reference, int stride, int width, int height) {
  int32_t sum = 0;
  for (int y = 0; y < height; ++y, block += width, reference += stride)
    for (int x = 0; x < width; ++x) sum += std::abs(int(block[x]) - int(reference[x]));
  return sum;
}

STABlockMatcherCoreMMX::STABlockMatcherCoreMMX(int stride, int rows) : strideM(stride), rowsM(rows) {}
int32_t STABlockMatcherCoreMMX::computeError(const uint8_t* block, const uint8_t* reference) const {
  return STAComputeError(block, reference, strideM, 8, rowsM);
}

STABlockMatcherCoreMMX16::STABlockMatcherCoreMMX16(int stride, int rows) : strideM(stride), rowsM(rows) {}
int32_t STABlockMatcherCoreMMX16::computeError(const uint8_t* block, const uint8_t* reference) const {
  return STAComputeError(block, reference, strideM, 16, rowsM);
}

STABlockMatcherCoreSTD::STABlockMatcherCoreSTD(int stride, int width, int height)
    : strideM(stride), widthM(width), heightM(height) {}
int32_t STABlockMatcherCoreSTD::computeError(const uint8_t* block, const uint8_t* reference) const {
  return STAComputeError(block, reference, strideM, widthM, heightM);
}

std::unique_ptr<STABlockMatcherCore> makeBlockMatcherCore(int blockWidth, int blockHeight, int stride, bool twoBit,
                                                          bool ternary) {
  // Packed blocks have two bytes per row, four codes each, hence the fixed width of 8. The ternary
  // flag is looked at only for 2-bit codes.
  if (twoBit) {
    if (blockWidth != 8) throw "Wrong Block width for 2 bit matching\n";
    if (ternary) return std::make_unique<STABlockMatcherCore15bitLUT>(stride, blockHeight);
    return std::make_unique<STABlockMatcherCore2bitLUT>(stride, blockHeight);
  }
  // x86-64 always has the packed byte differences.
  if (blockWidth == 8) return std::make_unique<STABlockMatcherCoreMMX>(stride, blockHeight);
  if (blockWidth == 16) return std::make_unique<STABlockMatcherCoreMMX16>(stride, blockHeight);
  if (stride == 0) throw "no width in STASingleGridProbeTemplate\n";
  return std::make_unique<STABlockMatcherCoreSTD>(stride, blockWidth, blockHeight);
}

}  // namespace RD
