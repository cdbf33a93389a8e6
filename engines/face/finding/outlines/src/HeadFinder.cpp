/*
 * Finds heads between two sizes and keeps their boxes clipped to the image. Find derives the
 * reduction step and the number of sizes when those are automatic, passes the settings to
 * shapeFinder, converts its candidates and merges them. Input that fails the first check empties
 * the head list but leaves the earlier image copy in place.
 */
#include "face/outlines/HeadFinder.h"

#include <algorithm>
#include <cstddef>

namespace Calder {

HeadFinder::HeadFinder() {
  AddStandardHeadOutlines(shapeFinder);
  step = shapeFinder.reductionFactor;
}

int32_t HeadFinder::Find(int32_t smallestSize, const uint8_t* pixels, int32_t width, int32_t height,
                         int32_t largestSize) {
  heads.headCount = 0;
  if (width < 1 || height < 1 || candidateLimit < 1 || pixels == nullptr) return 0;
  // Sizes 20 and 100 give 60 / 25 + 1 = 3, then 80 * 2867 / 3 >> 13 = 9, plus 2, makes 11 sizes.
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
  heads.FromCircles(shapeFinder.candidates.data(), found, true, width, height);
  MergeCandidates();

  imageCopy.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  imageWidth = width;
  imageHeight = height;
  return heads.headCount;
}

}  // namespace Calder
