// Rewrites of awkward singular-point configurations before the decision.
// Each saves the slot it edits and keeps slot and work copies in step.
#include <algorithm>

#include "IntegralGeometry.h"
#include "finger6/match/IntegralMatcher.h"

namespace finger6 {

using integral::mod360;
using integral::pointWord;

namespace {

// Both copies are written because the class gate reads the work copy, while the whorl-centre
// conditions in normalise() read the slot.
void setClasses(IntegralSide& s, std::int32_t classes) {
  s.classes = classes;
  s.slot[ir::kClassSet] = classes;
}

void copyPoint(SingularPointRecord& r, int first, int from, int to) {
  for (int w = 0; w < sr::kPointWords; ++w) r[first + to * sr::kPointWords + w] = r[first + from * sr::kPointWords + w];
}

}  // namespace

// Replaces two close cores with roughly opposite directions by a whorl at their midpoint, which
// also becomes the reference point. Without such a pair the side is left untouched.
void IntegralMatcher::foldCoresIntoWhorl(IntegralSide& s) {
  // The probe's ridge period sets the limit whichever side is folded: a period of 80 gives 60, so
  // the cores must be less than 60 apart.
  const std::int32_t limit = 6 * b_.slot[sr::kRidgePeriod] / 8;
  // The distance of a whorl pair, 0 for none (coinciding cores are none).
  auto merit = [&](int i, int j) {
    const PlanePoint p = point(s.slot, sr::kCores, i), q = point(s.slot, sr::kCores, j);
    const std::int32_t d = tableDistance(q.x - p.x, q.y - p.y);
    if (d == 0 || d >= limit) return 0;
    const std::int32_t turn = foldedDifference(pointWord(s.slot, sr::kCores, i, sr::kPointDirection),
                                               pointWord(s.slot, sr::kCores, j, sr::kPointDirection));
    return turn >= 120 ? d : 0;
  };
  int first = -1, second = -1;
  if (s.cores == 2) {
    if (merit(0, 1) > 0) first = 0, second = 1;
  } else if (s.cores == 3) {
    std::int32_t best = 0;
    for (auto [i, j] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
      const std::int32_t m = merit(i, j);
      // The closest qualifying pair wins, and on a tie the earlier one stays.
      if (m > 0 && (best == 0 || m < best)) best = m, first = i, second = j;
    }
  }
  if (first < 0) return;

  s.save();
  SingularPointRecord& r = s.slot;
  const PlanePoint p = point(r, sr::kCores, first), q = point(r, sr::kCores, second);
  const PlanePoint centre{(p.x + q.x) / 2, (p.y + q.y) / 2};
  // Read before the surviving core is copied over core 0, which would replace this value.
  const std::int32_t period = pointWord(r, sr::kCores, 0, sr::kPointRidge);
  r[sr::kWhorl] = centre.x;
  r[sr::kWhorl + 1] = centre.y;
  r[ir::kWhorlPeriod] = period;
  r[sr::kWhorlCount] = s.whorls = 1;
  r[sr::kReferenceX] = centre.x;
  r[sr::kReferenceY] = centre.y;
  setClasses(s, s.classes | kWhorlField);
  if (s.cores == 3) {
    // The three indices add up to 3, so the pair 0 and 2 leaves core 1, which moves to the front
    // where a count of 1 expects it.
    copyPoint(r, sr::kCores, 3 - first - second, 0);
    s.coreEntries[0] = entryOf(r, sr::kCores, 0);
    s.cores = 1;
  } else {
    s.cores = 0;
  }
  r[sr::kCoreCount] = s.cores;
  // The reference point has moved, so the delta distances and angles from fillPolarTables() no
  // longer hold and are computed again.
  for (int k = 0; k < std::min(s.deltas, 3); ++k) s.deltaEntries[static_cast<std::size_t>(k)] = entryOf(r, sr::kDeltas, k);
}

// Turns a whorl with a delta close by into one core pointing at that delta, and uses the delta up.
// Relies on the delta entries being current.
void IntegralMatcher::whorlToCoreTowardsDelta(IntegralSide& s) {
  const std::int32_t P = b_.slot[sr::kRidgePeriod];
  int used = -1;
  if (s.deltas == 1) {
    if (s.deltaEntries[0].distance < 7 * P / 8) used = 0;
  } else if (s.deltas == 2) {
    for (int k = 0; k < 2 && used < 0; ++k) {
      const std::int32_t d = s.deltaEntries[static_cast<std::size_t>(k)].distance;
      // Of two deltas, the near one must be within a period and under half the other's distance.
      // With P 80, distances 30 and 70 pass (30 < 35), but 40 and 70 do not.
      if (d < P && d < s.deltaEntries[static_cast<std::size_t>(1 - k)].distance / 2) used = k;
    }
  }
  if (used < 0) return;
  SingularPointRecord& r = s.slot;
  const PlanePoint ref = reference(r), delta = point(r, sr::kDeltas, used);
  // Coinciding points give no direction for the new core.
  if (delta.x == ref.x && delta.y == ref.y) return;

  s.save();
  const std::int32_t direction = directionOf(delta.x - ref.x, delta.y - ref.y);
  const int core = sr::kCores;
  r[core] = r[sr::kWhorl];
  r[core + 1] = r[sr::kWhorl + 1];
  r[core + sr::kPointDirection] = direction;
  r[core + sr::kPointRidge] = r[ir::kWhorlPeriod];
  // The slot holds the absolute direction, the entry the one relative to the orientation. Distance
  // and angle are 0 because the core is treated as the reference point.
  s.coreEntries[0] = PolarEntry{mod360(direction - r[sr::kOrientation]), 0, 0};
  r[sr::kWhorlCount] = s.whorls = 0;
  r[sr::kCoreCount] = s.cores = 1;
  // Closes the gap in slot and entries alike. The count is lowered only afterwards, as the loop
  // needs the old one.
  for (int k = used; k + 1 < s.deltas; ++k) {
    copyPoint(r, sr::kDeltas, k + 1, k);
    s.deltaEntries[static_cast<std::size_t>(k)] = s.deltaEntries[static_cast<std::size_t>(k + 1)];
  }
  r[sr::kDeltaCount] = --s.deltas;
  const std::int32_t rel = s.coreEntries[0].relDirection;
  // The whorl class gives way to a loop class: direction 200 under orientation 90 is 110, so loop
  // back, while direction 100 is 10, so loop away.
  setClasses(s, (s.classes & ~kWhorlField) | (rel >= 90 && rel <= 270 ? kLoopBackField : kLoopAwayField));
}

void IntegralMatcher::archTest(IntegralSide& s) {
  const std::int32_t P = b_.slot[sr::kRidgePeriod];
  const PlanePoint ref = reference(s.slot), core = point(s.slot, sr::kCores, 0);
  // The delta must also lie closer than half the probe's ridge period, under 36 for a period of
  // 72.
  if ((ref.x != core.x && ref.y != core.y) || s.deltaEntries[0].distance >= 4 * P / 8) return;
  s.save();
  s.slot[sr::kCoreCount] = s.cores = 0;
  s.slot[sr::kDeltaCount] = s.deltas = 0;
  // The loop bits go along with the core and delta, and the arch bit lets the side pass the class
  // gate against an arch print.
  setClasses(s, (s.classes & kWhorlField) | kArchField);
}

// Adds the arch class to a side whose core points at its delta, and leaves the points and counts
// alone. The core must be the reference point, so that the direction from the reference is also
// the direction from the core.
void IntegralMatcher::coreTowardsDeltaTest(IntegralSide& s) {
  const PlanePoint ref = reference(s.slot), core = point(s.slot, sr::kCores, 0), delta = point(s.slot, sr::kDeltas, 0);
  if ((s.classes & kArchField) != 0 || ref.x != core.x || ref.y != core.y) return;
  const std::int32_t towardDelta = mod360(directionOf(delta.x - ref.x, delta.y - ref.y) - s.slot[sr::kOrientation]);
  // Both angles are relative to the orientation. A delta at 20 and a core at 10 differ by 10 and
  // pass; a difference of 25 or more does not.
  if (foldedDifference(towardDelta, s.coreEntries[0].relDirection) >= 25) return;
  s.save();
  setClasses(s, s.classes | kArchField);
}

// Places a whorl centre 15 units from the core along its direction and moves the reference point
// there. The class set needs no change, because normalise() calls this only for a slot that
// already has the whorl class.
void IntegralMatcher::coreToWhorlCentre(IntegralSide& s) {
  s.save();
  SingularPointRecord& r = s.slot;
  const std::int32_t theta = pointWord(r, sr::kCores, 0, sr::kPointDirection);
  const std::int32_t x = r[sr::kCores] + scaledCos(15, theta), y = r[sr::kCores + 1] + scaledSin(15, theta);
  r[sr::kWhorl] = x;
  r[sr::kWhorl + 1] = y;
  r[ir::kWhorlPeriod] = pointWord(r, sr::kCores, 0, sr::kPointRidge);
  r[sr::kWhorlCount] = s.whorls = 1;
  r[sr::kCoreCount] = s.cores = 0;
  r[sr::kReferenceX] = x;
  r[sr::kReferenceY] = y;
}

}  // namespace finger6
