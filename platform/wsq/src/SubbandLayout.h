// Where the 64 subbands of an image lie in the coefficient plane, and the
// tree of two-dimensional splits that produces them.
#pragma once

#include "Markers.h"

#include <array>
#include <vector>

namespace wsq::detail {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  long long area() const { return static_cast<long long>(width) * height; }
};

// One split of a rectangle into lowpass and highpass halves in both
// directions. A reversed direction stores its highpass half first, so that
// the plane keeps the order of frequencies.
struct SplitNode {
  Rect rect;
  bool reversedX = false;
  bool reversedY = false;
};

struct SubbandLayout {
  std::vector<SplitNode> nodes;  // parents before children
  std::array<Rect, kSubbands> subbands;
};

SubbandLayout subbandLayout(int widthA, int heightA);

}  // namespace wsq::detail
