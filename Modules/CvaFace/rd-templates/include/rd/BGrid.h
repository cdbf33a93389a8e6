// Sample positions at which features are taken from an image: polar,
// rectangular, mirrored, the fixed 169-node face graph and elliptic face grids.
#pragma once

#include "rd/BPoint.h"

#include <vector>

namespace RD {

class BGrid {
 public:
  int size() const { return static_cast<int>(positionsM.size()); }
  BPoint get(int i) const;
  void resize(int n);
  void print() const;
  int width() const { return widthM; }
  int height() const { return heightM; }
  const std::vector<BPoint>& positions() const { return positionsM; }

  void setPolarGrid(int width, int height, int nRadii, int nAngles, int rMin, int rMax, BPoint offset);
  void setRectGrid(int width, int height, const BPoint& step, const BPoint& offset, const BPoint& count);
  // Appends (cx + dx, cy + dy), (cx - dx, cy + dy) when the right one fits.
  void addMirroredPair(int dx, int dy, int cx, int cy);
  void setFixedFaceGrid();
  void setFixedFaceGrid61();
  // About nodeCount nodes over an ellipse centred at (width / 2, height / 2 + yOffset).
  void setEllipticGrid(int width, int height, int ellipseWidth, int ellipseHeight, int nodeCount, int extraDivisor,
                       int yOffset);
  // Exactly nodeCount nodes where the builder reaches that many.
  void setEllipticGridOfSize(int width, int height, int ellipseWidth, int ellipseHeight, int nodeCount,
                             int extraDivisor, int yOffset);

 private:
  void restart(int width, int height);

  std::vector<BPoint> positionsM;
  int widthM = 0;
  int heightM = 0;
};

}  // namespace RD
