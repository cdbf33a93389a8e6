#include "slapsegm/HandAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Nuvx::Slap {

namespace {

// Ridges are sampled every this many pixels, their contrast taken against
// the pixels this far right and below (about a third of a ridge period at
// 500 ppi); a uniform blot has none.
constexpr int kStep = 3;
constexpr int kShift = 3;
// The disc about a box's centre that is weighed, as a share of the box's
// mean side: about the tip, little of its neighbours.
constexpr double kDisc = 0.55;

// A tip's axis as the doubled-angle vector of its second moments, with the
// weight of its ridges: vectors of several tips add.
struct Axis {
  double cos2 = 0.0, sin2 = 0.0;
};

Axis tipAxis(const std::uint8_t* pA, int wA, int hA, const int* cA) {
  const double cx = (cA[0] + cA[2] + cA[4] + cA[6]) / 4.0, cy = (cA[1] + cA[3] + cA[5] + cA[7]) / 4.0;
  const double side = (std::hypot(cA[2] - cA[0], cA[3] - cA[1]) + std::hypot(cA[4] - cA[0], cA[5] - cA[1])) / 2.0;
  const double r = kDisc * side;
  if (!(r > 1.0)) return {};
  const int x0 = std::max(0, int(cx - r)), x1 = std::min(wA - 1 - kShift, int(cx + r));
  const int y0 = std::max(0, int(cy - r)), y1 = std::min(hA - 1 - kShift, int(cy + r));
  double m = 0.0, mx = 0.0, my = 0.0, mxx = 0.0, myy = 0.0, mxy = 0.0;
  for (int y = y0; y <= y1; y += kStep)
    for (int x = x0; x <= x1; x += kStep) {
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > r * r) continue;
      const std::size_t at = std::size_t(y) * std::size_t(wA) + std::size_t(x);
      const double v = std::abs(int(pA[at]) - int(pA[at + kShift])) + std::abs(int(pA[at]) - int(pA[at + kShift * std::size_t(wA)]));
      m += v, mx += v * dx, my += v * dy, mxx += v * dx * dx, myy += v * dy * dy, mxy += v * dx * dy;
    }
  if (m <= 0.0) return {};
  const double ex = mx / m, ey = my / m;
  const double sxx = mxx / m - ex * ex, syy = myy / m - ey * ey, sxy = mxy / m - ex * ey;
  // Weighted by how long the oval is against its width, times its ridges.
  return {(sxx - syy) / (sxx + syy) * m, 2.0 * sxy / (sxx + syy) * m};
}

}  // namespace

double FingersAcrossDegrees(const std::uint8_t* pixelsA, int widthA, int heightA, const int (*cornersA)[8],
                            int countA) {
  Axis sum;
  for (int i = 0; i < countA; ++i) {
    const Axis a = tipAxis(pixelsA, widthA, heightA, cornersA[i]);
    sum.cos2 += a.cos2, sum.sin2 += a.sin2;
  }
  if (sum.cos2 == 0.0 && sum.sin2 == 0.0) return std::numeric_limits<double>::quiet_NaN();
  // The tips' long axis; the line across the fingers lies a quarter turn from it.
  const double along = 0.5 * std::atan2(sum.sin2, sum.cos2) * 180.0 / std::numbers::pi;
  double across = along - 90.0;
  while (across < -90.0) across += 180.0;
  while (across > 90.0) across -= 180.0;
  return across;
}

}  // namespace Nuvx::Slap
