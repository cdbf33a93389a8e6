#pragma once
// Head locator of the internal face finder: finds round head outlines with
// the shape finder over the eye-spacing range of a search, turns each hit
// into a square head box, merges boxes of the same head and keeps them by
// descending weight for the face search inside each box. One thread per
// object.
#include <cstdint>
#include <vector>

#include "face/finding/FinderGeometry.h"
#include "face/outlines/HeadBoxList.h"
#include "face/outlines/ShapeFinderInt.h"

namespace Calder {

class CHead2KInt {
 public:
  CHead2KInt();
  virtual ~CHead2KInt() = default;
  CHead2KInt(const CHead2KInt&) = delete;
  CHead2KInt& operator=(const CHead2KInt&) = delete;

  // Returns headCount; 0 for an empty image, no image or maxHeads < 1.
  // REQUIRES: image holds width * height bytes, row stride width.
  int32_t FindHeads(const uint8_t* image, int32_t width, int32_t height, int32_t minSize, int32_t maxSize);
  // Settings of the finder's internal modes 0/2 and 1/4; 1 when the mode has
  // settings here, else 0 and nothing changes.
  int32_t ApplyMode(int32_t mode);
  // Merges the boxes of one head and orders by weight; returns headCount.
  int32_t MergeHeads() { return heads.Merge(); }

  int32_t drawOutlines = 0;
  int32_t allowImageRoi = 0;
  FinderRect imageRoi;
  int32_t levelsFromSize = 1;
  int32_t levelCount = 7;
  int32_t baseLevels = 0;
  int32_t stepFromSize = 1;
  int32_t reduction = 4;
  int32_t maxHeads = 5;
  int32_t scoreSetting = 2560;
  int32_t modeFlag = 1;
  int32_t extraStep = 0;
  HeadBoxList heads;
  int32_t mergeOption = 1;
  int32_t configIndex = 3;
  int32_t exclusionEnabled = 0;
  std::vector<uint8_t> imageCopy;
  int32_t copyWidth = 0;
  int32_t copyHeight = 0;
  CShapeFinderInt shapeFinder;
};

}  // namespace Calder
