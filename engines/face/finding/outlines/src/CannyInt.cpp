/*
 * Turns an integer image into a list of edge points with 4-degree direction bins. DetectEdges
 * first takes the gradient of the inner pixels and the sign of the second derivative along it,
 * then a second pass emits an edge where that sign flips against the right or lower neighbour.
 * EdgeAngle supplies the direction. The edge list and the orientation image stay in the detector
 * until a later call overwrites them.
 */
#include "face/outlines/CannyInt.h"

#include <cstddef>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "face/finding/FinderGeometry.h"

namespace Calder {

// Folds opposite gradients onto one angle in 0..180. With gx = -10 and gy = 10 the ratio is 1024,
// the angle 45 and, as the signs differ, the result 135. A very shallow slope with differing signs
// reads 180, not 0.
int32_t EdgeAngle(int64_t gx, int64_t gy) {
  if (gx == 0) return gy != 0 ? 90 : 0;
  if (gy == 0) return 0;
  // Q10 ratio, saturated: anything above tan 89 degrees reads 90 anyway.
  const int64_t ratio = std::llabs((gy * 1024) / gx);
  const int32_t a = ArcTanDeg(static_cast<int32_t>(std::min<int64_t>(ratio, std::numeric_limits<int32_t>::max())));
  return ((gx < 0) != (gy < 0)) ? 180 - a : a;
}

void CCannyInt::DetectEdges(const int32_t* image, int32_t width, int32_t height) {
  edgeCount = 0;
  if (image == nullptr || width < 5 || height < 5) return;
  const size_t w = static_cast<size_t>(width);
  const size_t count = w * static_cast<size_t>(height);
  if (orientationImage.size() < count) orientationImage.resize(count);
  orientationWidth = width;
  orientationHeight = height;
  std::fill(orientationImage.begin(), orientationImage.begin() + static_cast<ptrdiff_t>(count), kNoEdgeOrientation);

  std::vector<uint8_t> sign(count, 0), strong(count, 0);
  std::vector<int64_t> gxs(count, 0), gys(count, 0);
  const int64_t threshold2 = static_cast<int64_t>(gradientThreshold) * gradientThreshold;
  auto at = [&](size_t x, size_t y) -> int64_t { return image[y * w + x]; };
  for (size_t y = 2; y + 3 <= static_cast<size_t>(height); ++y) {
    for (size_t x = 2; x + 3 <= w; ++x) {
      const int64_t gx = at(x + 1, y) - at(x - 1, y);
      const int64_t gy = at(x, y + 1) - at(x, y - 1);
      const size_t i = y * w + x;
      gxs[i] = gx;
      gys[i] = gy;
      // 128-bit: squares and the products below overflow 64 bits on
      // full-range input.
      const __int128 gx2 = static_cast<__int128>(gx) * gx, gy2 = static_cast<__int128>(gy) * gy;
      const __int128 m2 = gx2 + gy2;
      if (m2 == 0) continue;
      const int64_t c2 = 2 * at(x, y);
      // The same central difference applied twice, so ixx, iyy and ixy share one scale. They reach
      // two pixels out, hence the border of two.
      const int64_t ixx = at(x - 2, y) + at(x + 2, y) - c2;
      const int64_t iyy = at(x, y - 2) + at(x, y + 2) - c2;
      const int64_t ixy = at(x + 1, y + 1) - at(x - 1, y + 1) - at(x + 1, y - 1) + at(x - 1, y - 1);
      const __int128 d = ixx * gx2 + static_cast<__int128>(2 * ixy) * gx * gy + iyy * gy2;
      sign[i] = d > 0 ? 1 : 0;
      strong[i] = m2 > threshold2 ? 1 : 0;
    }
  }

  // An inner pixel yields at most one edge, so this size bounds edgeCount.
  const size_t inner = (w - 4) * static_cast<size_t>(height - 4);
  if (edges.size() < inner) edges.resize(inner);
  for (size_t y = 2; y + 3 <= static_cast<size_t>(height); ++y) {
    for (size_t x = 2; x + 3 <= w; ++x) {
      const size_t i = y * w + x;
      const bool across = sign[i + 1] != sign[i] && (strong[i + 1] || strong[i]);
      const bool down = sign[i + w] != sign[i] && (strong[i + w] || strong[i]);
      if (!across && !down) continue;
      const int32_t angle = EdgeAngle(gxs[i], gys[i]);
      edges[static_cast<size_t>(edgeCount++)] = {static_cast<int32_t>(x), static_cast<int32_t>(y), angle >> 2};
      // 180 degrees becomes 225, which still fits a byte.
      orientationImage[i] = static_cast<uint8_t>((angle * 5) >> 2);
    }
  }
}

}  // namespace Calder
