#include "wizard77/AxisOrientation.h"

#include <algorithm>
#include <array>

#include "wizard77/Angles.h"
#include "wizard77/Lanes.h"

namespace wizard77 {

namespace {

// The angle helpers lane by lane for angles 0..719 (reduced by one step).
Lanes Reduced(Lanes a) { return a >= 360 ? a - 360 : a; }
Lanes Abs(Lanes a) { return a < 0 ? -a : a; }
// AngleDiffAxial of reduced angles.
Lanes DiffAxial(Lanes a, Lanes b) {
  const Lanes d = a - b, t = Abs(d);
  const Lanes far = d <= 0 ? d + 360 : d - 360, middle = d <= 0 ? d + 180 : d - 180;
  return t < 90 ? d : t >= 270 ? far : middle;
}
// AxialAngleDistance of reduced angles: of the distance t, the nearer of t
// and 360 - t, then of that and its distance to 180.
Lanes AxialDistance(Lanes a, Lanes b) {
  const Lanes t = Abs(a - b), r = MinLanes(t, 360 - t);
  return MinLanes(r, 180 - r);
}
// C++ division by 2 and by -4 (truncating towards 0) lane by lane.
Lanes Halved(Lanes a) { return (a + ((a >> 31) & 1)) >> 1; }
Lanes QuarterNegated(Lanes a) { return -((a + ((a >> 31) & 3)) >> 2); }

// BestAxisOrientation for c0 and every v in 0..359: the eight axes as two
// groups of four lanes, the last least cost winning as in the scalar walk.
std::int32_t BestAxisInLanes(const std::int32_t v[8], std::int32_t c0, std::int32_t s) {
  std::array<std::int32_t, 16> twice{};
  for (std::size_t k = 0; k < 8; ++k) twice[k] = twice[k + 8] = v[k];
  const auto at = [&](std::size_t from, std::size_t half) { return LoadLanes(twice.data() + from + half); };
  std::array<std::int32_t, 8> costs{}, axes{};
  for (std::size_t half = 0; half < 8; half += 4) {
    const Lanes k = Lanes{0, 1, 2, 3} + static_cast<std::int32_t>(half);
    const Lanes q = Reduced(c0 + 45 * k);
    const Lanes e = at(0, half), g = at(4, half);
    Lanes l = q + Halved(DiffAxial(g, q) + DiffAxial(e, q));  // -90..449
    l = l < 0 ? l + 180 : l >= 360 ? l - 360 : l >= 180 ? l - 180 : l;
    const Lanes u = DiffAxial(at(3, half), at(2, half)), w = DiffAxial(at(1, half), at(2, half));
    const Lanes ge = AxialDistance(g, l), ee = AxialDistance(e, l);
    Lanes cost = ge > ee ? ge : ee;
    if (s == 180 || s == 360) {
      cost += 4 * w - 4 * u;
    } else if (s == -180) {
      cost += QuarterNegated(w - u);
    } else {
      const Lanes bend = DiffAxial(g, l) + DiffAxial(e, l);
      cost += bend * bend;
    }
    StoreLanes(costs.data() + half, cost);
    StoreLanes(axes.data() + half, l);
  }
  std::int32_t best = kNoAxisCost, result = NormaliseAngle180(c0);
  for (std::size_t k = 0; k < 8; ++k)
    if (costs[k] <= best) best = costs[k], result = axes[k];
  return result;
}

}  // namespace

std::int32_t BestAxisOrientation(const std::int32_t v[8], std::int32_t c0, std::int32_t s) {
  if (c0 >= 0 && c0 < 360 && std::all_of(v, v + 8, [](std::int32_t a) { return a >= 0 && a < 360; }))
    return BestAxisInLanes(v, c0, s);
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
