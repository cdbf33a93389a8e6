#include "wizard77/AxisOrientation.h"

#include <algorithm>

#include "wizard77/Angles.h"

namespace wizard77 {

std::int32_t BestAxisOrientation(const std::int32_t v[8], std::int32_t c0, std::int32_t s) {
  std::int32_t best = kNoAxisCost, result = NormaliseAngle180(c0);
  for (int k = 0; k < 8; ++k) {
    const std::int32_t q = NormaliseAngle360(c0 + 45 * k);
    const std::int32_t e = v[k], g = v[(k + 4) % 8];
    const std::int32_t l = NormaliseAngle180(q + (AngleDiffAxial(g, q) + AngleDiffAxial(e, q)) / 2);
    const std::int32_t u = AngleDiffAxial(v[(k + 3) % 8], v[(k + 2) % 8]);
    const std::int32_t w = AngleDiffAxial(v[(k + 1) % 8], v[(k + 2) % 8]);
    std::int32_t cost = std::max(AxialAngleDistance(g, l), AxialAngleDistance(e, l));
    if (s == 180 || s == 360) {
      cost += 4 * w - 4 * u;
    } else if (s == -180) {
      cost += (w - u) / -4;
    } else {
      const std::int32_t bend = AngleDiffAxial(g, l) + AngleDiffAxial(e, l);
      cost += bend * bend;
    }
    if (cost <= best) best = cost, result = l;
  }
  return result;
}

std::int32_t BestAxisOrientation(const std::int32_t v[8], std::int32_t c0) {
  return BestAxisOrientation(v, c0, PoincareSum(v));
}

}  // namespace wizard77
