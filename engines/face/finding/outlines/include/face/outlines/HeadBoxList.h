#pragma once
// Head boxes found by an outline search, with their weights (summed scores)
// and the smallest and largest box width merged into each. Boxes that
// describe the same head merge into their weight-weighted mean.
#include <cstdint>
#include <vector>

#include "face/finding/FinderGeometry.h"

namespace Calder {

struct HeadBoxList {
  // Replaces the list with one box per circle (centre, Q10 half-size,
  // score), clipped to [0, clipWidth] x [0, clipHeight] when clip is set.
  void FromCircles(const struct ShapeCandidate* circles, int32_t count, bool clip, int32_t clipWidth,
                   int32_t clipHeight);
  // Merges boxes closer than the rectangle-distance limit, pass after pass
  // until nothing merges, then orders them by descending weight. Returns
  // headCount.
  int32_t Merge();

  int32_t headCount = 0;
  std::vector<FinderRect> headBoxes;  // grown, never shrunk
  std::vector<int32_t> headWeights;
  std::vector<int32_t> minWidths;
  std::vector<int32_t> maxWidths;

 private:
  void Reserve(int32_t count);
  void Remove(int32_t index);
};

}  // namespace Calder
