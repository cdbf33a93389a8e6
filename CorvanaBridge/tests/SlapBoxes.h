// Finger boxes of SegmentSlapCVA's outputs and where a point lies against
// one, for the tests that check each tip lies whole in its own box.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace slapboxes {

// One finger box: its code and its corners around the box.
struct Box {
  int code;
  double x[4], y[4];
};

// The boxes of SegmentSlapCVA's outputs (corners 0 to 3: top-left,
// top-right, bottom-left, bottom-right).
inline std::vector<Box> libraryBoxes(int countA, const int* boxesA, const int* codesA) {
  std::vector<Box> boxes;
  for (int i = 0; i < countA; ++i) {
    const int* b = boxesA + 8 * i;
    const int around[4] = {0, 1, 3, 2};
    Box box{codesA[i], {}, {}};
    for (int k = 0; k < 4; ++k) box.x[k] = b[2 * around[k]], box.y[k] = b[2 * around[k] + 1];
    boxes.push_back(box);
  }
  return boxes;
}

// Distance from the point to the box's outline, negative inside.
inline double signedDistance(const Box& bA, double xA, double yA) {
  double d = 1e30;
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const double ex = bA.x[j] - bA.x[i], ey = bA.y[j] - bA.y[i];
    const double t = std::clamp(((xA - bA.x[i]) * ex + (yA - bA.y[i]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    d = std::min(d, std::hypot(xA - bA.x[i] - t * ex, yA - bA.y[i] - t * ey));
    (ex * (yA - bA.y[i]) - ey * (xA - bA.x[i]) >= 0 ? positive : negative)++;
  }
  return positive == 4 || negative == 4 ? -d : d;
}

}  // namespace slapboxes
