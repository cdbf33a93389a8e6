/*
 * Estimates from minutia positions alone which blocks of 8 by 8 units a print covers. The points
 * are wrapped in a convex hull, blocks whose top-left corner lies inside it are marked kGoodBlock,
 * and the marks then grow by one block in all eight directions. Other blocks keep what the mask
 * held before, so the caller has to fill it first.
 */
#include "finger7/MinutiaHullMask.h"

#include <algorithm>
#include <vector>

#include "finger7/MinutiaMatcher.h"

namespace finger7 {

namespace {

struct Point {
  double x, y;
};

double Cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool HullOrder(const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y > b.y); }

// Two monotone chains; collinear points are dropped.
std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(), HullOrder);
  // One or two points come back sorted but unreduced; such a hull has no area, and a single point
  // marks no block.
  if (points.size() < 3) return points;
  std::vector<Point> hull;
  for (const Point& p : points) {
    while (hull.size() >= 2 && Cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  // Keeps the second chain from popping the first one's last point, where it starts: after a first
  // chain of 3 points, popping needs at least 4.
  const std::size_t lower = hull.size() + 1;
  for (std::size_t k = points.size() - 1; k-- > 0;) {
    while (hull.size() >= lower && Cross(hull[hull.size() - 2], hull.back(), points[k]) <= 0) hull.pop_back();
    hull.push_back(points[k]);
  }
  hull.pop_back();  // the closing point repeats the first
  return hull;
}

// Crossing count to the right: horizontal edges never count, vertical ones
// when the point lies left of them, others when it lies left of or on the crossing.
bool PointInPolygon(const Point& p, const std::vector<Point>& polygon) {
  bool inside = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    if (a.y == b.y) continue;
    // Both ends are tested with the same strict comparison, so a vertex shared by two edges that
    // pass through the ray's height is counted once.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    if (a.x == b.x) {
      if (p.x < a.x) inside = !inside;
      continue;
    }
    const double crossing = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (p.x <= crossing) inside = !inside;
  }
  return inside;
}

void DilateBlockMask(std::span<std::uint8_t> mask, int across, int down) {
  // Neighbours are read from a copy. Reading the live mask would let a block set in this pass set
  // its own neighbours, and the marks would run on across the mask.
  const std::vector<std::uint8_t> before(mask.begin(), mask.begin() + std::ptrdiff_t(across) * down);
  for (int r = 0; r < down; ++r)
    for (int c = 0; c < across; ++c) {
      bool near = false;
      for (int dr = -1; dr <= 1 && !near; ++dr)
        for (int dc = -1; dc <= 1 && !near; ++dc) {
          const int rr = r + dr, cc = c + dc;
          near = rr >= 0 && cc >= 0 && rr < down && cc < across && before[std::size_t(rr * across + cc)] == kGoodBlock;
        }
      if (near) mask[std::size_t(r * across + c)] = kGoodBlock;
    }
}

}  // namespace

bool MinutiaHullMask(std::span<const SetEntry> minutiae, int& across, int& down, std::span<std::uint8_t> mask,
                     int maxSide) {
  across = down = 0;
  if (minutiae.empty()) return true;
  std::vector<Point> points;
  points.reserve(minutiae.size());
  for (const SetEntry& e : minutiae) points.push_back({double(e.x), double(e.y)});
  const std::vector<Point> hull = ConvexHull(std::move(points));
  double maxX = hull[0].x, maxY = hull[0].y;
  for (const Point& p : hull) maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
  // Rounds up to whole blocks: a largest x of 17 gives 3 columns and 16 gives 2. Negative maxima
  // give 0.
  const int a = std::max(0, (int(maxX) + 7) / 8), d = std::max(0, (int(maxY) + 7) / 8);
  // A refusal leaves across and down at 0 and the mask untouched.
  if (a > maxSide || d > maxSide || mask.size() < std::size_t(a) * std::size_t(d)) return false;
  across = a, down = d;
  for (int r = 0; r < down; ++r)
    for (int c = 0; c < across; ++c)
      if (PointInPolygon({8.0 * c, 8.0 * r}, hull)) mask[std::size_t(r * across + c)] = kGoodBlock;
  DilateBlockMask(mask, across, down);
  return true;
}

}  // namespace finger7
