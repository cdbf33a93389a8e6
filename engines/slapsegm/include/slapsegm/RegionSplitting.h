// Splitting a labelled region that holds several distance peaks into one
// region per peak, and removing a bright blob from a region by a bounded
// scan-line flood fill. Labels 1, 2, ... with record k of the component
// table for label k; 0 is background. One thread per image and table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "imaging-toolkit/Coord.h"
#include "imaging-toolkit/ImageT.h"
#include "slapsegm/ComponentTable.h"

namespace Nuvx {

// Seeds (x, y) of one region; seed 0 keeps the region's label.
using SeedList = std::vector<Coord2D<int>>;

// Splits every region with more than one distance peak by flooding; returns
// the number of peak components beyond the first of their region (0: nothing split).
int splitMergedRegions(ImageT<ushort>& labelsA, Slap::CCTable& tableA);

// Grows one region per seed inside region e: by decreasing distance
// (flooding) or in breadth-first order. The table grows by N - 1 records
// (reset, so their statistics must be recomputed); seed i >= 1 gets label
// K + i - 1 for the old count K; pixels where two regions meet become 0.
// Seeds outside the image are ignored; region pixels no front reaches
// (4-connected growth) keep label e.
void splitRegionByFlooding(Slap::CCTable& tableA, ImageT<ushort>& labelsA, ImageT<float>& distanceA, int regionA,
                           const SeedList& seedsA);
void splitRegionBreadthFirst(Slap::CCTable& tableA, ImageT<ushort>& labelsA, int regionA, const SeedList& seedsA);

// work: the label image's size and ROI, 0 except value where label == key.
void copyLabelTo(ImageT<ushort>& labelsA, int keyA, ImageT<ushort>& workA, int valueA);
// Label pixels equal to key take work's value.
void restoreLabelFrom(ImageT<ushort>& workA, ImageT<ushort>& labelsA, int keyA);

// Largest value over the float image's ROI at non-zero mask pixels, starting
// from the ROI's first value at point (0, 0). REQUIRES: mask of the same size.
float maxInMask(ImageT<float>& valuesA, const ImageT<ushort>& maskA, Coord2D<int>& pointA);

// Clears (label 0) the 4-connected pixels of the seed's label whose value
// exceeds value(seed) - drop; returns value(seed).
float floodRemoveFromSeed(Coord2D<int> seedA, ImageT<float>& valuesA, ImageT<ushort>& labelsA, float dropA);

// Scan-line seed fill with a fixed stack of Capacity segments; a full stack
// drops segments (the fill may stop short). Allocates nothing.
template <int Capacity>
class TFloodFill {
public:
  TFloodFill() = default;
  virtual ~TFloodFill() = default;

  // Clears the 4-connected pixels with the seed's label and value > threshold
  // within the label image's ROI. Values and labels of the same size.
  void fill(Coord2D<int> seedA, ImageT<float>& valuesA, ImageT<ushort>& labelsA, float thresholdA);

  int dropped() const { return droppedM; }

private:
  struct Segment {
    std::int32_t y, xl, xr, dy;
  };
  std::array<Segment, Capacity> stackM{};
  int topM = 0;
  int droppedM = 0;
};

template <int Capacity>
void TFloodFill<Capacity>::fill(Coord2D<int> seedA, ImageT<float>& valuesA, ImageT<ushort>& labelsA,
                                float thresholdA) {
  topM = 0;
  droppedM = 0;
  const int w = labelsA.width(), h = labelsA.height();
  if (labelsA.data() == nullptr || valuesA.data() == nullptr || valuesA.width() != w || valuesA.height() != h) return;
  int wx0 = 0, wy0 = 0, wx1 = w - 1, wy1 = h - 1;
  if (labelsA.roiInForce()) {
    wx0 = std::max(labelsA.roiX0(), 0);
    wy0 = std::max(labelsA.roiY0(), 0);
    wx1 = std::min(labelsA.roiX1(), w - 1);
    wy1 = std::min(labelsA.roiY1(), h - 1);
  }
  const int sx = std::clamp(seedA.x, 0, w - 1), sy = std::clamp(seedA.y, 0, h - 1);
  const ushort target = *labelsA.pixelAddress(sx, sy);
  if (target == 0) return;
  auto fillable = [&](int xA, int yA) {
    return *labelsA.pixelAddress(xA, yA) == target && *valuesA.pixelAddress(xA, yA) > thresholdA;
  };
  auto push = [&](int yA, int xlA, int xrA, int dyA) {
    if (yA + dyA < wy0 || yA + dyA > wy1) return;
    if (topM >= Capacity) {
      ++droppedM;
      return;
    }
    stackM[std::size_t(topM++)] = Segment{yA, xlA, xrA, dyA};
  };
  push(sy, sx, sx, 1);
  push(sy + 1, sx, sx, -1);
  while (topM > 0) {
    const Segment s = stackM[std::size_t(--topM)];
    const int y = s.y + s.dy;
    int x = s.xl;
    for (; x >= wx0 && x <= wx1 && fillable(x, y); --x) *labelsA.pixelAddress(x, y) = 0;
    int l = x + 1;
    bool filling = x < s.xl;
    if (filling) {
      if (l < s.xl) push(y, l, s.xl - 1, -s.dy);
      x = s.xl + 1;
    }
    while (true) {
      if (filling) {
        for (; x <= wx1 && fillable(x, y); ++x) *labelsA.pixelAddress(x, y) = 0;
        push(y, l, x - 1, s.dy);
        if (x > s.xr + 1) push(y, s.xr + 1, x - 1, -s.dy);
      }
      for (++x; x <= s.xr && !(x >= wx0 && x <= wx1 && fillable(x, y)); ++x) {
      }
      l = x;
      if (x > s.xr) break;
      filling = true;
    }
  }
}

}  // namespace Nuvx
