// Sums of absolute differences between a gallery block and a probe block at
// one shift: fixed-width byte kernels, 2-bit kernels over packed gallery rows
// and a probe in sliding form, and a general byte path. The matchers hold no
// state beyond CoreMatcher_Std's width, so one matcher may serve many threads.
// REQUIRES: both blocks hold `rows` rows of the matcher's width from the
// given pointers; nothing is checked.
#pragma once

#include <cstdint>

namespace RD {

class CoreMatcher {
 public:
  virtual ~CoreMatcher() = default;
  virtual int32_t sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride, int galleryStride,
                             int rows) const = 0;
};

// 8-bit matchers: W bytes per row.
template <int W>
class CoreMatcherFixed : public CoreMatcher {
 public:
  int32_t sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride, int galleryStride,
                     int rows) const override;
};
using CoreMatcher_8 = CoreMatcherFixed<8>;
using CoreMatcher_12 = CoreMatcherFixed<12>;
using CoreMatcher_16 = CoreMatcherFixed<16>;
using CoreMatcher_20 = CoreMatcherFixed<20>;
using CoreMatcher_24 = CoreMatcherFixed<24>;
using CoreMatcher_32 = CoreMatcherFixed<32>;

// 2-bit matchers: W pixels per row, the gallery row packed in W/4 bytes, the
// probe in sliding form (bytes 0, 4, 8, ... line up with the packed bytes).
// galleryStride is not used; rows <= 0 give 0.
template <int W>
class CoreMatcher2bit : public CoreMatcher {
 public:
  int32_t sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride, int galleryStride,
                     int rows) const override;
};
using CoreMatcher_8_2bit = CoreMatcher2bit<8>;
using CoreMatcher_12_2bit = CoreMatcher2bit<12>;
using CoreMatcher_16_2bit = CoreMatcher2bit<16>;
using CoreMatcher_24_2bit = CoreMatcher2bit<24>;

// Any width, one byte at a time.
class CoreMatcher_Std : public CoreMatcher {
 public:
  explicit CoreMatcher_Std(int widthA) : width(widthA) {}
  int32_t sumAbsDiff(const uint8_t* probe, const uint8_t* gallery, int probeStride, int galleryStride,
                     int rows) const override;
  const int width;
};

// The 64 KB table: entry a * 256 + b is the sum of |differences| of the four
// 2-bit fields of a and b (0 .. 12). Built once, read-only afterwards.
const uint8_t* twoBitDistanceTable();

// SAD of two w x rows byte regions: the packed kernel for w = 8, 12, 16, 20,
// 24, 32 and 48, the general path otherwise. Both give the same sums.
int64_t blockSumAbsDiff(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int rows);
// The general path alone.
int64_t plainSumAbsDiff(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int rows);

}  // namespace RD
