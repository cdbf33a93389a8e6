#pragma once
// Head outline search over a whole grey image for a range of head sizes:
// chooses the reduction step and the number of sizes from the range, runs
// the shape finder with the standard head outlines, turns its candidates into
// rectangles clipped to the image, merges those that describe the same head
// and sorts them by score. One thread per object.
#include <cstdint>
#include <vector>

#include "face/outlines/HeadBoxList.h"
#include "face/outlines/ShapeFinderInt.h"

namespace Calder {

class HeadFinder {
 public:
  HeadFinder();
  virtual ~HeadFinder() = default;
  HeadFinder(const HeadFinder&) = delete;
  HeadFinder& operator=(const HeadFinder&) = delete;

  // Returns the candidate count (heads.headCount); 0 for an empty image, no
  // pixels or a candidate limit below 1.
  // REQUIRES: pixels holds width * height bytes, row stride width.
  int32_t Find(int32_t smallestSize, const uint8_t* pixels, int32_t width, int32_t height, int32_t largestSize);
  // Merges the boxes of one head and sorts by score; returns the count.
  int32_t MergeCandidates() { return heads.Merge(); }

  uint8_t diagnostics = 0;
  uint8_t automaticSizeCount = 1;
  int32_t sizeCount = 7;
  uint8_t automaticStep = 1;
  int32_t step = 4;
  int32_t candidateLimit = 11;
  int32_t voteLevel = 3000;
  HeadBoxList heads;  // boxes with scores as weights
  uint8_t orientationWeighting = 1;
  int32_t groupSetIndex = 0;
  uint8_t shapeFinderOption = 0;
  std::vector<uint8_t> imageCopy;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  CShapeFinderInt shapeFinder;
};

}  // namespace Calder
