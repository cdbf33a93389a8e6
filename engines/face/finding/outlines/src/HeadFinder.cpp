#include "face/outlines/HeadFinder.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Calder {

HeadFinder::HeadFinder() {
  AddStandardHeadOutlines(shapeFinder);
  step = shapeFinder.reductionFactor;
}

void HeadFinder::Resize(int32_t count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  if (rectangles.size() >= n) return;
  rectangles.resize(n);
  scores.resize(n);
  smallestWidths.resize(n);
  largestWidths.resize(n);
}

int32_t HeadFinder::Find(int32_t smallestSize, const uint8_t* pixels, int32_t width, int32_t height,
                         int32_t largestSize) {
  candidateCount = 0;
  if (width < 1 || height < 1 || candidateLimit < 1 || pixels == nullptr) return 0;
  if (automaticStep) step = std::max((smallestSize + largestSize) / 2 / 25 + 1, 1);
  if (automaticSizeCount)
    sizeCount = std::max(
        static_cast<int32_t>(((static_cast<int64_t>(largestSize) - smallestSize) * 2867 / std::max(step, 1)) >> 13) + 2,
        1);
  if (groupSetIndex >= kGroupListCount) groupSetIndex = 0;

  shapeFinder.reductionFactor = step;
  shapeFinder.levelCount = sizeCount;
  shapeFinder.minHalfWidth = smallestSize;
  shapeFinder.maxHalfWidth = largestSize;
  shapeFinder.maxCandidates = candidateLimit;
  shapeFinder.minScore = voteLevel / 10;
  shapeFinder.drawOutlines = diagnostics;
  shapeFinder.mergeDistance = orientationWeighting ? 768 : 0;
  shapeFinder.mergeScale = orientationWeighting ? 512 : 0;
  shapeFinder.exclusionEnabled = shapeFinderOption;
  const int32_t found = shapeFinder.FindShapes(pixels, width, height, StandardGroupList(groupSetIndex));

  Resize(found);
  for (int32_t i = 0; i < found; ++i) {
    const ShapeCandidate& c = shapeFinder.candidates[static_cast<size_t>(i)];
    const int32_t r = c.halfSize >> 10;
    const size_t at = static_cast<size_t>(i);
    rectangles[at] = {std::max(0, c.imageX - r), std::max(0, c.imageY - r), std::min(width, c.imageX + r),
                      std::min(height, c.imageY + r)};
    scores[at] = c.score;
    smallestWidths[at] = largestWidths[at] = rectangles[at].right - rectangles[at].left;
  }
  candidateCount = found;
  candidateCount = MergeCandidates();

  imageCopy.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  imageWidth = width;
  imageHeight = height;
  return candidateCount;
}

void HeadFinder::Remove(int32_t index) {
  const auto drop = [&](auto& v) { std::move(v.begin() + index + 1, v.begin() + candidateCount, v.begin() + index); };
  drop(rectangles);
  drop(scores);
  drop(smallestWidths);
  drop(largestWidths);
  --candidateCount;
}

int32_t HeadFinder::MergeCandidates() {
  Resize(candidateCount);
  for (bool merged = true; merged;) {
    merged = false;
    for (int32_t i = 0; i < candidateCount; ++i) {
      for (int32_t j = i + 1; j < candidateCount;) {
        const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
        if (RectDistance(rectangles[a], rectangles[b]) >= 256) {
          ++j;
          continue;
        }
        smallestWidths[a] = std::min(smallestWidths[a], smallestWidths[b]);
        largestWidths[a] = std::max(largestWidths[a], largestWidths[b]);
        // 64-bit: coordinate x summed score overflows 32 bits after a few merges.
        const int64_t si = scores[a], sj = scores[b], sum = si + sj;
        if (sum != 0) {
          const auto mean = [&](int32_t ci, int32_t cj) { return static_cast<int32_t>((cj * sj + ci * si) / sum); };
          FinderRect& r = rectangles[a];
          const FinderRect& o = rectangles[b];
          r = {mean(r.left, o.left), mean(r.top, o.top), mean(r.right, o.right), mean(r.bottom, o.bottom)};
        }
        scores[a] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        Remove(j);
        merged = true;
      }
    }
  }
  for (int32_t i = 0; i < candidateCount; ++i)
    for (int32_t j = i + 1; j < candidateCount; ++j) {
      const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
      if (scores[b] <= scores[a]) continue;
      std::swap(rectangles[a], rectangles[b]);
      std::swap(scores[a], scores[b]);
      std::swap(smallestWidths[a], smallestWidths[b]);
      std::swap(largestWidths[a], largestWidths[b]);
    }
  return candidateCount;
}

}  // namespace Calder
