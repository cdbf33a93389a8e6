/*
 * Keeps head boxes with their weights and width ranges in parallel arrays, of which the first
 * headCount entries are live. FromCircles fills them from shape candidates, Merge joins boxes that
 * lie close together and sorts the rest by weight, and Remove closes the gap a joined box leaves.
 * The arrays only grow, so their size says nothing about the number of heads.
 */
#include "face/outlines/HeadBoxList.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "face/outlines/HoughInt.h"

namespace Calder {

void HeadBoxList::Reserve(int32_t count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  if (headBoxes.size() >= n) return;
  headBoxes.resize(n);
  headWeights.resize(n);
  minWidths.resize(n);
  maxWidths.resize(n);
}

// The half size is Q10: 20480 gives r = 20, so a centre at x = 10 spans -10..30, or 0..30 when
// clipped. The stored widths are those of the clipped box.
void HeadBoxList::FromCircles(const ShapeCandidate* circles, int32_t count, bool clip, int32_t clipWidth,
                              int32_t clipHeight) {
  headCount = 0;
  Reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    const ShapeCandidate& c = circles[i];
    const int32_t r = c.halfSize >> 10;
    FinderRect box{c.imageX - r, c.imageY - r, c.imageX + r, c.imageY + r};
    if (clip) box = {std::max(0, box.left), std::max(0, box.top), std::min(clipWidth, box.right),
                     std::min(clipHeight, box.bottom)};
    const size_t at = static_cast<size_t>(i);
    headBoxes[at] = box;
    headWeights[at] = c.score;
    minWidths[at] = maxWidths[at] = box.right - box.left;
  }
  headCount = std::max(count, 0);
}

// Needs 0 <= index < headCount. The count drops last because the four moves read it.
void HeadBoxList::Remove(int32_t index) {
  const auto drop = [&](auto& v) { std::move(v.begin() + index + 1, v.begin() + headCount, v.begin() + index); };
  drop(headBoxes);
  drop(headWeights);
  drop(minWidths);
  drop(maxWidths);
  --headCount;
}

// Passes repeat until one joins nothing, since an averaged box may have moved close to one already
// compared.
int32_t HeadBoxList::Merge() {
  Reserve(headCount);
  for (bool merged = true; merged && headCount >= 2;) {
    merged = false;
    for (int32_t i = 0; i < headCount; ++i) {
      for (int32_t j = i + 1; j < headCount;) {
        const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
        if (RectDistance(headBoxes[a], headBoxes[b]) >= 256) {
          ++j;
          continue;
        }
        minWidths[a] = std::min(minWidths[a], minWidths[b]);
        maxWidths[a] = std::max(maxWidths[a], maxWidths[b]);
        // 64-bit: coordinate x summed weight overflows 32 bits after a few merges.
        const int64_t wi = headWeights[a], wj = headWeights[b], sum = wi + wj;
        if (sum != 0) {
          // Weighted mean: left edges 100 and 120 with weights 30 and 10 give 105.
          const auto mean = [&](int32_t ci, int32_t cj) { return static_cast<int32_t>((cj * wj + ci * wi) / sum); };
          FinderRect& r = headBoxes[a];
          const FinderRect& o = headBoxes[b];
          r = {mean(r.left, o.left), mean(r.top, o.top), mean(r.right, o.right), mean(r.bottom, o.bottom)};
        }
        headWeights[a] = static_cast<int32_t>(
            std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        // The next entry slides into slot j, so j stays put.
        Remove(j);
        merged = true;
      }
    }
  }
  for (int32_t i = 0; i < headCount; ++i)
    for (int32_t j = i + 1; j < headCount; ++j) {
      const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
      if (headWeights[b] <= headWeights[a]) continue;
      std::swap(headBoxes[a], headBoxes[b]);
      std::swap(headWeights[a], headWeights[b]);
      std::swap(minWidths[a], minWidths[b]);
      std::swap(maxWidths[a], maxWidths[b]);
    }
  return headCount;
}

}  // namespace Calder
