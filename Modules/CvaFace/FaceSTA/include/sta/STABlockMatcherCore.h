// Block-error cores: how badly one gallery block fits the probe data at one
// position. The matcher of a configuration holds one and calls it for every
// position it tries. computeError only reads, so a core may serve several
// threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace RD {

class STABlockMatcherCore {
 public:
  virtual ~STABlockMatcherCore() = default;
  // block: the block's rows one after another; reference: the probe data at
  // the tried position, rows `stride` bytes apart.
  virtual int32_t computeError(const uint8_t* block, const uint8_t* reference) const = 0;
};

// Packed ternary codes, 8 per row (2 bytes): two look-ups per row of the XOR
// of block and reference bytes at offsets 0 and 4 of the overlapped layout.
class STABlockMatcherCore15bitLUT final : public STABlockMatcherCore {
 public:
  STABlockMatcherCore15bitLUT(int stride, int rows);
  int32_t computeError(const uint8_t* block, const uint8_t* reference) const override { return error(block, reference); }
  // computeError without the virtual call, for the block search.
  int32_t error(const uint8_t* block, const uint8_t* reference) const {
    const uint8_t* t = tableM;
    int32_t sum = 0;
    for (int r = 0; r < rowsM; ++r, block += 2, reference += strideM)
      sum += t[block[0] ^ reference[0]] + t[reference[4] ^ block[1]];
    return sum;
  }
  // error() at the 16 references reference + 0 .. reference + 15 into
  // out[0 .. 15]. REQUIRES: at most 15 rows (sums stay below 256); 20 bytes
  // readable from each row's start.
  void errorsAtSixteen(const uint8_t* block, const uint8_t* reference, uint8_t* out) const;
  // The same at the 8 references reference + 0 .. reference + 7, two rows
  // at a time, from the block's row pairs that prepareRowPairs wrote (32
  // bytes per pair). REQUIRES: an even row count of at most 14; 12 bytes
  // readable from each row's start.
  void prepareRowPairs(const uint8_t* block, uint8_t* pairs) const;
  void errorsAtEight(const uint8_t* pairs, const uint8_t* reference, uint8_t* out) const;
  // Each row's two bytes repeated 16 times each (32 bytes per row), for
  // the errors at 16 consecutive references. REQUIRES: 32 bytes per row.
  void prepareRepeated(const uint8_t* block, uint8_t* repeated) const;
  // error() at one reference from the block's bytes that prepareOne wrote
  // (16 bytes). REQUIRES: at most 8 rows; 8 bytes readable from each row's start.
  void prepareOne(const uint8_t* block, uint8_t* pattern) const;
  int32_t errorAtOne(const uint8_t* pattern, const uint8_t* reference) const;
  // The block for errorAtColumns: its first bytes of rows 0 .. 7, then its
  // second bytes, 0 past its rows (16 bytes). REQUIRES: at most 8 rows.
  void prepareColumns(const uint8_t* block, uint8_t* pattern) const;
  // The probe codes (w x h) by columns: byte t of column c at c * h + t;
  // `columns` holds w * h + 16 bytes (the last 16 are 0).
  static void columnsOf(const uint8_t* codes, int w, int h, uint8_t* columns);
  int rows() const { return rowsM; }
  int stride() const { return strideM; }
  // T[x]: sum of g over the four 2-bit fields, g = 0, 1, 2, 1.
  static const std::array<uint8_t, 256>& table();

 private:
  int strideM, rowsM;
  const uint8_t* tableM;
};

// Packed four-level codes, 8 per row: T2[ref * 256 + block] sums the four
// absolute code differences.
class STABlockMatcherCore2bitLUT : public STABlockMatcherCore {
 public:
  STABlockMatcherCore2bitLUT(int stride, int rows);
  int32_t computeError(const uint8_t* block, const uint8_t* reference) const override;
  static const uint8_t* table();

 private:
  int strideM, rowsM;
};

// Sum of absolute byte differences, 8 (16) bytes per row, block rows 8 (16)
// bytes apart; rows in pairs, so an even row count of at least 4.
class STABlockMatcherCoreMMX : public STABlockMatcherCore {
 public:
  STABlockMatcherCoreMMX(int stride, int rows);
  int32_t computeError(const uint8_t* block, const uint8_t* reference) const override;

 private:
  int strideM, rowsM;
};
class STABlockMatcherCoreMMX16 : public STABlockMatcherCore {
 public:
  STABlockMatcherCoreMMX16(int stride, int rows);
  int32_t computeError(const uint8_t* block, const uint8_t* reference) const override;

 private:
  int strideM, rowsM;
};

// Sum of absolute byte differences of width x height bytes.
class STABlockMatcherCoreSTD : public STABlockMatcherCore {
 public:
  STABlockMatcherCoreSTD(int stride, int width, int height);
  int32_t computeError(const uint8_t* block, const uint8_t* reference) const override;

 private:
  int strideM, widthM, heightM;
};

// |block - reference| over width x height bytes.
int32_t STAComputeError(const uint8_t* block, const uint8_t* reference, int stride, int width, int height);

// The module switches; the template formats are those of both on.
inline constexpr bool twoBitMode = true;
inline constexpr bool ternaryLut = true;

// The core for blocks of blockWidth x blockHeight codes over probe rows of
// `stride` bytes, as the switches choose. Throws "Wrong Block width for 2 bit
// matching\n" for a width other than 8 in two-bit mode.
std::unique_ptr<STABlockMatcherCore> makeBlockMatcherCore(int blockWidth, int blockHeight, int stride,
                                                          bool twoBit = twoBitMode, bool ternary = ternaryLut);

}  // namespace RD
