#include "face/cascades/RivetFeature.h"

#include <algorithm>

#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

// Edge difference across the cross size; box sums fit in 32 bits, so the
// difference of the wrapped entries is exact.
inline int32_t Edge(const uint32_t* integral, int64_t q, int64_t cross) {
  return static_cast<int32_t>(integral[q] - integral[q - cross]);
}

inline int32_t Scaled(int32_t v, int32_t scale) {
  return static_cast<int32_t>((static_cast<int64_t>(v) * scale) >> 10);
}

}  // namespace

int32_t ResponseBin(int64_t response) {
  if (response < -1024) return 0;
  return static_cast<int32_t>((std::min<int64_t>(response, 1023) + 1024) >> kFeatureBinShift);
}

RivetFeature::RivetFeature(int32_t x_, int32_t y_, int32_t width_, int32_t height_, const int16_t* table_,
                           int32_t outputCount_)
    : x(x_), y(y_), width(width_), height(height_), outputCount(outputCount_), table(table_) {}

int32_t RivetFeature::LookupAll(const FeatureWindow& window, int32_t out[]) const {
  const int32_t bin = ComputeBin(window);
  for (int32_t j = 0; j < outputCount; ++j) out[j] = table[binCount * j + bin];
  return bin;
}

int32_t RivetFeature::Lookup(const FeatureWindow& window) const { return table[ComputeBin(window)]; }

const char* RivetFeature::GetName() const { return "RivetFeature"; }

int64_t RivetFeature::AnchorIndex(const FeatureWindow& w) const {
  return (static_cast<int64_t>(Scaled(y, w.scale)) + w.y) * w.stride + Scaled(x, w.scale) + w.x;
}

// The product with the norm and the area gain are formed in 64 bits, so large
// scales clamp to the outer bins instead of wrapping.
int32_t RivetFeature::Finish(int64_t weightedSum, const FeatureWindow& w, int32_t normShift, bool negate) const {
  int64_t e = weightedSum * w.norm;
  if (negate) e = -e;
  return ResponseBin(((e >> normShift) * w.areaFactor) >> 10);
}

RivetFeatureTwoAdjacent::RivetFeatureTwoAdjacent(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                                 int32_t size2_, const int16_t* table_, int32_t outputCount_,
                                                 bool vertical)
    : RivetFeature(x_, y_, width_, height_, table_, outputCount_), size2(size2_) {
  const int32_t s1 = vertical ? height : width;
  const int32_t t = vertical ? width : height;
  const int32_t s2 = size2;
  normShift = FloorLog2(static_cast<uint32_t>(t) * static_cast<uint32_t>(std::max(s1, s2))) + 2;
  unitSize = std::min(s1, s2);
  units1 = s1 / unitSize;
  units2 = s2 / unitSize;
  if (s1 == 2 * s2) {
    weightA = 1, weightB = 2;
  } else if (s1 == s2) {
    weightA = 1, weightB = 1;
  } else if (s1 == s2 / 2) {
    weightA = 2, weightB = 1;
  }
  weightAB = weightA + weightB;
}

int64_t RivetFeatureTwoAdjacent::WeightedSum(const FeatureWindow& w, bool vertical) const {
  const int64_t p = AnchorIndex(w);
  const int64_t u = Scaled(unitSize, w.scale);
  const int64_t step = vertical ? w.stride : 1;
  const int64_t q1 = units1 * u * step;
  const int64_t q2 = units2 * u * step;
  const int64_t cross = static_cast<int64_t>(Scaled(vertical ? width : height, w.scale)) * (vertical ? 1 : w.stride);
  const uint32_t* i = w.integral;
  return static_cast<int64_t>(weightAB) * Edge(i, p, cross) - static_cast<int64_t>(weightA) * Edge(i, p - q1, cross) -
         static_cast<int64_t>(weightB) * Edge(i, p + q2, cross);
}

RivetFeatureThreeAdjacent::RivetFeatureThreeAdjacent(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                                     int32_t size2_, int32_t size3_, const int16_t* table_,
                                                     int32_t outputCount_, bool vertical)
    : RivetFeature(x_, y_, width_, height_, table_, outputCount_), size2(size2_), size3(size3_) {
  const int32_t s1 = vertical ? height : width;
  const int32_t t = vertical ? width : height;
  const int32_t s2 = size2;
  const int32_t s3 = size3;
  normShift = FloorLog2(static_cast<uint32_t>(t) * static_cast<uint32_t>(std::max({s1, s2, s3}))) + 3;
  unitSize = std::min({s1, s2, s3});
  units1 = s1 / unitSize;
  units2 = s2 / unitSize;
  units3 = s3 / unitSize;
  static constexpr int32_t kMultipliers[3][3][3] = {{{1, 4, 1}, {2, 8, 1}, {1, 4, 2}},
                                                    {{1, 2, 1}, {2, 4, 1}, {1, 2, 2}},
                                                    {{2, 2, 2}, {2, 2, 1}, {2, 2, 4}}};
  const int row = s1 == 2 * s2 ? 0 : s1 == s2 ? 1 : s1 == s2 / 2 ? 2 : -1;
  const int column = s1 == s3 ? 0 : s1 == s3 / 2 ? 1 : s1 == 2 * s3 ? 2 : -1;
  if (row >= 0 && column >= 0) {
    const int32_t* m = kMultipliers[row][column];
    weightA = m[0];
    weightAB = m[0] + m[1];
    weightBC = m[1] + m[2];
    weightC = m[2];
  }
}

int64_t RivetFeatureThreeAdjacent::WeightedSum(const FeatureWindow& w, bool vertical) const {
  const int64_t p = AnchorIndex(w);
  const int64_t u = Scaled(unitSize, w.scale);
  const int64_t step = vertical ? w.stride : 1;
  const int64_t q1 = units1 * u * step;
  const int64_t q2 = units2 * u * step;
  const int64_t q3 = units3 * u * step;
  const int64_t cross = static_cast<int64_t>(Scaled(vertical ? width : height, w.scale)) * (vertical ? 1 : w.stride);
  const uint32_t* i = w.integral;
  return static_cast<int64_t>(weightAB) * Edge(i, p, cross) - static_cast<int64_t>(weightA) * Edge(i, p - q1, cross) -
         static_cast<int64_t>(weightBC) * Edge(i, p + q2, cross) +
         static_cast<int64_t>(weightC) * Edge(i, p + q2 + q3, cross);
}

RivetFeatureCheckerboard::RivetFeatureCheckerboard(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                                   const int16_t* table_, int32_t outputCount_)
    : RivetFeature(x_, y_, width_, height_, table_, outputCount_),
      normShift(FloorLog2(static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_)) + 3) {}

int64_t RivetFeatureCheckerboard::WeightedSum(const FeatureWindow& w) const {
  const int64_t p = AnchorIndex(w);
  const int64_t dx = Scaled(width, w.scale);
  const int64_t dy = static_cast<int64_t>(Scaled(height, w.scale)) * w.stride;
  const uint32_t* i = w.integral;
  // Corner sums wrap like the entries; the combination is the quadrant
  // difference, which fits in 32 bits.
  const uint32_t corners = i[p + dy + dx] + i[p + dy - dx] + i[p - dy - dx] + i[p - dy + dx];
  const uint32_t edges = i[p + dx] + i[p + dy] + i[p - dx] + i[p - dy];
  return static_cast<int32_t>(corners - 2u * edges + 4u * i[p]);
}

RivetFeatureVertical2Adjacent::RivetFeatureVertical2Adjacent(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                                             int32_t size2_, const int16_t* table_,
                                                             int32_t outputCount_)
    : RivetFeatureTwoAdjacent(x_, y_, width_, height_, size2_, table_, outputCount_, true) {}
int32_t RivetFeatureVertical2Adjacent::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w, true), w, normShift, false);
}
const char* RivetFeatureVertical2Adjacent::GetName() const { return "RivetFeatureVertical2Adjacent"; }

RivetFeatureHorizontal2Adjacent::RivetFeatureHorizontal2Adjacent(int32_t x_, int32_t y_, int32_t width_,
                                                                 int32_t height_, int32_t size2_,
                                                                 const int16_t* table_, int32_t outputCount_)
    : RivetFeatureTwoAdjacent(x_, y_, width_, height_, size2_, table_, outputCount_, false) {}
int32_t RivetFeatureHorizontal2Adjacent::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w, false), w, normShift, false);
}
const char* RivetFeatureHorizontal2Adjacent::GetName() const { return "RivetFeatureHorizontal2Adjacent"; }

RivetFeatureHorizontal2AdjacentMrr::RivetFeatureHorizontal2AdjacentMrr(int32_t x_, int32_t y_, int32_t width_,
                                                                       int32_t height_, int32_t size2_,
                                                                       const int16_t* table_, int32_t outputCount_)
    : RivetFeatureTwoAdjacent(x_, y_, width_, height_, size2_, table_, outputCount_, false) {}
int32_t RivetFeatureHorizontal2AdjacentMrr::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w, false), w, normShift, true);
}
const char* RivetFeatureHorizontal2AdjacentMrr::GetName() const { return "RivetFeatureHorizontal2Adjacent"; }

RivetFeatureVertical3Adjacent::RivetFeatureVertical3Adjacent(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                                             int32_t size2_, int32_t size3_, const int16_t* table_,
                                                             int32_t outputCount_)
    : RivetFeatureThreeAdjacent(x_, y_, width_, height_, size2_, size3_, table_, outputCount_, true) {}
int32_t RivetFeatureVertical3Adjacent::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w, true), w, normShift, false);
}
const char* RivetFeatureVertical3Adjacent::GetName() const { return "RivetFeatureVertical3Adjacent"; }

RivetFeatureHorizontal3Adjacent::RivetFeatureHorizontal3Adjacent(int32_t x_, int32_t y_, int32_t width_,
                                                                 int32_t height_, int32_t size2_, int32_t size3_,
                                                                 const int16_t* table_, int32_t outputCount_)
    : RivetFeatureThreeAdjacent(x_, y_, width_, height_, size2_, size3_, table_, outputCount_, false) {}
int32_t RivetFeatureHorizontal3Adjacent::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w, false), w, normShift, false);
}
const char* RivetFeatureHorizontal3Adjacent::GetName() const { return "RivetFeatureHorizontal3Adjacent"; }

RivetFeature4Adjacent::RivetFeature4Adjacent(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                             const int16_t* table_, int32_t outputCount_)
    : RivetFeatureCheckerboard(x_, y_, width_, height_, table_, outputCount_) {}
int32_t RivetFeature4Adjacent::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w), w, normShift, false);
}
const char* RivetFeature4Adjacent::GetName() const { return "RivetFeature4Adjacent"; }

RivetFeature4AdjacentMrr::RivetFeature4AdjacentMrr(int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                                                   const int16_t* table_, int32_t outputCount_)
    : RivetFeatureCheckerboard(x_, y_, width_, height_, table_, outputCount_) {}
int32_t RivetFeature4AdjacentMrr::ComputeBin(const FeatureWindow& w) const {
  return Finish(WeightedSum(w), w, normShift, true);
}
const char* RivetFeature4AdjacentMrr::GetName() const { return "RivetFeature4Adjacent"; }

}  // namespace Calder
