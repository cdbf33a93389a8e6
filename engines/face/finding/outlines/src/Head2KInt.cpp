/*
 * Runs a head search with settings that are either fixed or derived from the requested size range.
 * ApplyMode loads a preset, and FindHeads derives the reduction and level count, copies the
 * settings into shapeFinder, turns its candidates into boxes and merges them. The image is copied
 * last, so a rejected call keeps the previous copy.
 */
#include "face/outlines/Head2KInt.h"

#include <algorithm>
#include <cstddef>

namespace Calder {

CHead2KInt::CHead2KInt() {
  AddStandardHeadOutlines(shapeFinder);
  reduction = shapeFinder.reductionFactor;
  imageRoi = {shapeFinder.windowLeft, shapeFinder.windowTop, shapeFinder.windowRight, shapeFinder.windowBottom};
}

// An unknown mode returns 0 and changes nothing. A known one switches both size-based calculations
// back on.
int32_t CHead2KInt::ApplyMode(int32_t mode) {
  switch (mode) {
    case 0:
    case 2:
      maxHeads = 5;
      modeFlag = 1;
      configIndex = 4;
      baseLevels = 0;
      break;
    case 1:
    case 4:
      maxHeads = 19;
      modeFlag = 0;
      configIndex = 3;
      baseLevels = 2;
      break;
    default:
      return 0;
  }
  extraStep = 0;
  stepFromSize = 1;
  levelsFromSize = 1;
  return 1;
}

int32_t CHead2KInt::FindHeads(const uint8_t* image, int32_t width, int32_t height, int32_t minSize, int32_t maxSize) {
  heads.headCount = 0;
  if (width < 1 || height < 1 || maxHeads < 1 || image == nullptr) return 0;
  // Sizes 20 and 100 average 60, and 60 * 16 / 400 + 1 gives 3. The level count divides by this
  // value, so the clamp to 1 must come first: 80 * 2867 / 3 >> 13 gives 9, plus baseLevels.
  if (stepFromSize) reduction = (minSize + maxSize) / 2 * 16 / 400 + 1 + (extraStep ? 1 : 0);
  reduction = std::max(reduction, 1);
  if (levelsFromSize)
    levelCount =
        static_cast<int32_t>(((static_cast<int64_t>(maxSize) - minSize) * 2867 / reduction) >> 13) + baseLevels;
  levelCount = std::max(levelCount, 1);
  if (configIndex >= kGroupListCount) configIndex = 0;

  shapeFinder.windowEnabled = allowImageRoi;
  shapeFinder.windowLeft = imageRoi.left;
  shapeFinder.windowTop = imageRoi.top;
  shapeFinder.windowRight = imageRoi.right;
  shapeFinder.windowBottom = imageRoi.bottom;
  shapeFinder.reductionFactor = reduction;
  shapeFinder.levelCount = levelCount;
  shapeFinder.minHalfWidth = minSize;
  shapeFinder.maxHalfWidth = maxSize;
  shapeFinder.maxCandidates = maxHeads;
  shapeFinder.minScore = scoreSetting / 10;
  shapeFinder.drawOutlines = drawOutlines;
  shapeFinder.exclusionEnabled = exclusionEnabled;
  // Q10 fractions of the candidate scale: 0.75 for the distance, 0.5 for the scale difference.
  shapeFinder.mergeDistance = mergeOption ? 768 : 0;
  shapeFinder.mergeScale = mergeOption ? 512 : 0;
  const int32_t found = shapeFinder.FindShapes(image, width, height, StandardGroupList(configIndex));
  heads.FromCircles(shapeFinder.candidates.data(), found, false, 0, 0);
  MergeHeads();

  imageCopy.assign(image, image + static_cast<size_t>(width) * static_cast<size_t>(height));
  copyWidth = width;
  copyHeight = height;
  return heads.headCount;
}

}  // namespace Calder
