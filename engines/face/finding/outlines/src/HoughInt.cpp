/*
 * Finds outline shapes in an edge list by a generalised Hough transform. Spline outlines become
 * templates of offsets towards a reference point, sorted by edge direction, and groups name the
 * templates that are searched together. For each scale level and listed group, SearchLevels lets
 * the edges vote, assigns each edge to its strongest cell and scores the cells by how much of the
 * outline they explain. The vote, support and edge buffers are members reused for each of these
 * rounds, while the candidate list carries over between them, so overlapping finds at different
 * scales compete.
 */
#include "face/outlines/HoughInt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "face/finding/AccumulatorKernels.h"
#include "face/finding/FinderGeometry.h"

namespace Calder {
namespace {

// Tied to the 0.01 step of t in AddSplineTemplate: 100 samples cover one segment from 0 up to, but
// not including, 1.
constexpr int32_t kSamplesPerSegment = 100;

// trunc toward zero, saturated; NaN reads 0.
int32_t TruncSat(double v) {
  if (!(v == v)) return 0;
  // A cast outside the int32 range is undefined, so both ends are settled before it.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

struct SplineSample {
  double x = 0;
  double y = 0;
  int32_t x1024 = 0;
  int32_t y1024 = 0;
  int32_t bin = 0;
};

// Takes the curve's tangent and returns the 4-degree bin of its normal, which is what an image
// gradient across the outline shows. A tangent of (1, 1) gives atan(-1) = -45, then 135 and bin
// 33, the same bin DetectEdges derives from 135 >> 2.
int32_t NormalBin(double dx, double dy) {
  double a = 0;
  if (dx != 0 || dy != 0) {
    a = dy == 0 ? 90.0 : std::atan(-dx / dy) * 57.29578;
    if (a < 0) a += 180;
    if (a >= 180) a -= 180;
  }
  return std::clamp(TruncSat(a * 0.25), 0, kOrientationBins - 1);
}

// Q10 offset times Q10 scale gives whole pixels: 512 at scale 40960 is 20. The shift rounds down,
// so a tiny negative product becomes -1.
int32_t ShiftScaled(int32_t offset, int32_t scale) {
  return static_cast<int32_t>((static_cast<int64_t>(offset) * scale) >> 20);
}

}  // namespace

// Averages a linear and a quadratic ramp, so small scales lie closer together. For 1000..5000 in 4
// levels the results are 1000, 1625, 2500 and 3625; maxScale itself is not reached. A single level
// uses the midpoint.
int32_t HoughLevelScale(int32_t level, int32_t levels, int32_t minScale, int32_t maxScale) {
  if (levels <= 1) return static_cast<int32_t>((static_cast<int64_t>(minScale) + maxScale) / 2);
  if (level == 0) return minScale;
  const int64_t n = levels;
  const int64_t d = (static_cast<int64_t>(maxScale) - minScale) * level;
  return static_cast<int32_t>((d * level / (n * n) + d / n + 2 * static_cast<int64_t>(minScale)) >> 1);
}

// Samples a cubic Hermite curve through the knots, thins the samples, and stores them as
// normalised Q10 offsets grouped by direction bin. Returns the template index, or -1 without
// adding anything.
int32_t CHoughInt::AddSplineTemplate(const SplineKnot* knots, int32_t knotCount, float norm, float spacing,
                                     float refX, float refY) {
  if (knots == nullptr || knotCount < 2) return -1;
  std::vector<SplineSample> kept;
  kept.reserve(static_cast<size_t>(knotCount - 1) * kSamplesPerSegment);
  SplineSample last;
  double sum = 0;
  const double spacing2 = static_cast<double>(spacing) * spacing;
  for (int32_t k = 1; k < knotCount; ++k) {
    const SplineKnot& p0 = knots[k - 1];
    const SplineKnot& p1 = knots[k];
    double t = 0;
    for (int32_t i = 0; i < kSamplesPerSegment && t < 1; ++i, t += 0.01) {
      const double t2 = t * t, t3 = t2 * t;
      // Hermite basis with the knot tangents lengthened five times; the d terms are its
      // derivatives and must change with it.
      const double h00 = 2 * t3 - 3 * t2 + 1, h01 = 3 * t2 - 2 * t3;
      const double h10 = 5 * (t3 - 2 * t2 + t), h11 = 5 * (t3 - t2);
      const double d00 = 6 * t2 - 6 * t, d01 = 6 * t - 6 * t2;
      const double d10 = 5 * (3 * t2 - 4 * t + 1), d11 = 5 * (3 * t2 - 2 * t);
      SplineSample s;
      s.x = h00 * p0.x + h01 * p1.x + h10 * p0.tx + h11 * p1.tx;
      // The negation flips the knots' y axis to the downward rows of an image.
      s.y = -(h00 * p0.y + h01 * p1.y + h10 * p0.ty + h11 * p1.ty);
      const double dx = d00 * p0.x + d01 * p1.x + d10 * p0.tx + d11 * p1.tx;
      const double dy = -(d00 * p0.y + d01 * p1.y + d10 * p0.ty + d11 * p1.ty);
      s.bin = NormalBin(dx, dy);
      const double ex = s.x - last.x, ey = s.y - last.y;
      const bool first = kept.empty();
      // A sample is dropped only if it is near the last kept one and its bin differs by at most
      // one. Measuring from the last kept sample lets small steps add up. A wrap from the last bin
      // to 0 counts as a large change and keeps the sample.
      if (!first && ex * ex + ey * ey <= spacing2 && std::abs(s.bin - last.bin) <= 1) continue;
      s.x1024 = TruncSat(s.x * 1024);
      s.y1024 = TruncSat(s.y * 1024);
      sum += s.x * s.x + s.y * s.y;
      kept.push_back(s);
      last = s;
    }
  }
  double n = norm;
  // Without a given norm, the root mean square distance of the kept samples from the origin is
  // used. The first sample is always kept, so the divisor is not zero.
  if (n <= 0) n = std::sqrt(sum / static_cast<double>(kept.size()));
  // A spline collapsed onto the origin has nothing to normalise by.
  if (!(n > 0) || !std::isfinite(n)) return -1;

  ShapeTemplate shape;
  shape.basePoints.reserve(kept.size());
  const double rx = static_cast<double>(refX) * 1024, ry = static_cast<double>(refY) * 1024;
  // Storing the points bin by bin lets an edge visit just the range binStart..binEnd of its own
  // direction. The offsets run from outline to reference: x = 1.5 with refX = 0.5 and n = 2 gives
  // -512, half a unit to the left.
  for (int32_t b = 0; b < kOrientationBins; ++b) {
    shape.binStart[static_cast<size_t>(b)] = static_cast<int32_t>(shape.basePoints.size());
    for (const SplineSample& s : kept)
      if (s.bin == b) shape.basePoints.push_back({TruncSat(-(s.x1024 - rx) / n), TruncSat(-(s.y1024 - ry) / n), b});
    shape.binEnd[static_cast<size_t>(b)] = static_cast<int32_t>(shape.basePoints.size());
  }
  shape.pointCount = static_cast<int32_t>(shape.basePoints.size());
  shape.refX = TruncSat(rx / n);
  shape.refY = TruncSat(ry / n);
  templates.push_back(std::move(shape));
  return static_cast<int32_t>(templates.size()) - 1;
}

// Null or empty input still adds an empty group and uses up an index. Template indices are not
// checked here but at each use.
int32_t CHoughInt::AddTemplateGroup(const int32_t* indices, int32_t count) {
  TemplateGroup group;
  if (indices != nullptr && count > 0) group.templates.assign(indices, indices + count);
  groups.push_back(std::move(group));
  return static_cast<int32_t>(groups.size()) - 1;
}

// Groups refer to templates by index, so both go together, and indices handed out earlier no
// longer hold.
void CHoughInt::ClearTemplates() {
  templates.clear();
  groups.clear();
}

// Caches the pixel offsets of each level, keyed by level count and scale range. levelPoints holds
// one run of pointCount entries per level, in basePoints order, so binStart and binEnd apply to
// each run.
void CHoughInt::ScaleTemplate(ShapeTemplate& shape, int32_t levels) const {
  if (shape.cachedLevels != levels) {
    shape.levelPoints.assign(static_cast<size_t>(shape.pointCount) * static_cast<size_t>(levels), {0, 0});
    shape.cachedLevels = levels;
    // Zeroed scales force a rebuild below. If the real range is 0..0 as well, the zeroed offsets
    // are already right.
    shape.cachedMinScale = 0;
    shape.cachedMaxScale = 0;
  }
  if (shape.cachedMinScale == minScale && shape.cachedMaxScale == maxScale) return;
  shape.cachedMinScale = minScale;
  shape.cachedMaxScale = maxScale;
  for (int32_t i = 0; i < levels; ++i) {
    const int32_t s = HoughLevelScale(i, levels, minScale, maxScale);
    for (int32_t p = 0; p < shape.pointCount; ++p) {
      const ShapeBasePoint& b = shape.basePoints[static_cast<size_t>(p)];
      shape.levelPoints[static_cast<size_t>(i) * static_cast<size_t>(shape.pointCount) + static_cast<size_t>(p)] =
          {ShiftScaled(b.dx, s), ShiftScaled(b.dy, s)};
    }
  }
}

// Calls f with the point index and reference cell for each template point that shares the edge's
// bin. Voting and assignment both go through here, so an edge is assigned only among cells it
// could vote for.
template <typename F>
void CHoughInt::ForUsablePoints(int32_t level, const TemplateGroup& group, const CannyEdge& edge, F&& f) const {
  if (edge.bin < 0 || edge.bin > kOrientationBins) return;
  const size_t bin = edge.bin == kOrientationBins ? 0 : static_cast<size_t>(edge.bin);  // 180 degrees is 0
  const int32_t shift = levelShift[static_cast<size_t>(level)];
  const int32_t r = levelBoxRadius[static_cast<size_t>(level)];
  for (int32_t t : group.templates) {
    if (!ValidTemplate(t)) continue;
    const ShapeTemplate& shape = templates[static_cast<size_t>(t)];
    const size_t base = static_cast<size_t>(level) * static_cast<size_t>(shape.pointCount);
    for (int32_t p = shape.binStart[bin]; p < shape.binEnd[bin]; ++p) {
      const auto& d = shape.levelPoints[base + static_cast<size_t>(p)];
      const int64_t x = (static_cast<int64_t>(edge.x) + d[0]) >> shift;
      const int64_t y = (static_cast<int64_t>(edge.y) + d[1]) >> shift;
      // Keeps the whole vote box inside the accumulator, with a spare cell at the right and
      // bottom. With accWidth 100 and r = 2, x may run from 2 to 96.
      if (x < r || x >= accWidth - r - 1 || y < r || y >= accHeight - r - 1) continue;
      f(p, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
  }
}

// Spreads each vote over a square of side 2r + 1, which absorbs small deviations from the
// template.
void CHoughInt::CastVotes(int32_t level, const TemplateGroup& group, const CCannyInt& detector) {
  const int32_t r = levelBoxRadius[static_cast<size_t>(level)];
  for (int32_t e = 0; e < detector.edgeCount; ++e)
    ForUsablePoints(level, group, detector.edges[static_cast<size_t>(e)], [&](int32_t, int32_t x, int32_t y) {
      AddBoxVotes(votes.data(), accWidth, x - r, x + r, y - r, y + r, kernelLevel);
    });
}

// Gives each edge to the strongest cell in the boxes it voted for, so that one edge supports one
// position. Needs the votes of the whole round to be complete.
void CHoughInt::AssignEdges(int32_t level, const TemplateGroup& group, const CCannyInt& detector) {
  const int32_t r = levelBoxRadius[static_cast<size_t>(level)];
  const int32_t side = 2 * r + 1;
  std::fill(edgeCell.begin(), edgeCell.end(), -1);
  std::fill(edgePoint.begin(), edgePoint.end(), -1);
  for (int32_t e = 0; e < detector.edgeCount; ++e) {
    // These carry the best result from one template point to the next. Cell 0 doubles as "none
    // found".
    int32_t best = 0, bestCell = 0, bestPoint = 0;
    ForUsablePoints(level, group, detector.edges[static_cast<size_t>(e)], [&](int32_t p, int32_t x, int32_t y) {
      bestCell = FindBoxMaximum(side, votes.data(), side, accWidth, (y - r) * accWidth + (x - r), p, bestPoint, best,
                                bestCell, kernelLevel);
    });
    if (bestCell > 0) {
      ++cellSupport[static_cast<size_t>(bestCell)];
      edgeCell[static_cast<size_t>(e)] = bestCell;
      edgePoint[static_cast<size_t>(e)] = bestPoint;
    }
  }
}

// Keeps candidates in descending score. A peak close in position and scale to a stored one
// replaces it only with a higher score; otherwise it is appended or, when the list is full,
// displaces the weakest. Needs maxCandidates >= 1, which SearchLevels ensures.
void CHoughInt::OfferPeak(int32_t col, int32_t row, int32_t shift, int32_t groupIndex, int32_t scale,
                          int32_t score) {
  // Compared with ex and ey, which are cell distances in Q10: mergeDistance 768 at scale 20480
  // gives 15360, or 15 cells. Zero settings merge only the same cell at the same scale.
  const int64_t mergeR = (static_cast<int64_t>(mergeDistance) * scale) >> 10;
  const int64_t mergeR2 = mergeR * mergeR;
  const int64_t mergeDS = (static_cast<int64_t>(mergeScale) * scale) >> 10;
  const ShapeCandidate fresh{col << shift, row << shift, 0, groupIndex, scale, 0, 0, 0, score};
  bool matched = false;
  for (int32_t k = candidateCount - 1; k >= 0; --k) {
    ShapeCandidate& c = candidates[static_cast<size_t>(k)];
    const int64_t ex = static_cast<int64_t>(col) * 1024 - ((static_cast<int64_t>(c.cellX) * 1024) >> shift);
    const int64_t ey = static_cast<int64_t>(row) * 1024 - ((static_cast<int64_t>(c.cellY) * 1024) >> shift);
    if (ex * ex + ey * ey > mergeR2 || std::llabs(static_cast<int64_t>(scale) - c.scale) > mergeDS) continue;
    if (score > c.score) c = fresh;
    matched = true;
    break;
  }
  if (!matched) {
    if (candidateCount < maxCandidates)
      candidates[static_cast<size_t>(candidateCount++)] = fresh;
    else if (candidates[static_cast<size_t>(candidateCount - 1)].score < score)
      candidates[static_cast<size_t>(candidateCount - 1)] = fresh;
  }
  // Only one entry can be out of place, and it can only have risen, so a single upward pass
  // restores the order.
  for (int32_t i = candidateCount - 2; i >= 0; --i)
    if (candidates[static_cast<size_t>(i)].score < candidates[static_cast<size_t>(i) + 1].score)
      std::swap(candidates[static_cast<size_t>(i)], candidates[static_cast<size_t>(i) + 1]);
}

// Scores a cell by the number of distinct point indices its edges matched. Several edges on one
// point count once, so dense clutter does not raise the score.
void CHoughInt::CollectPeaks(int32_t level, int32_t groupIndex, const CCannyInt& detector) {
  const TemplateGroup& group = groups[static_cast<size_t>(groupIndex)];
  int64_t total = 0;
  for (int32_t t : group.templates)
    if (ValidTemplate(t)) total += templates[static_cast<size_t>(t)].pointCount;
  if (total <= 0) return;
  int32_t largestPoint = 1;
  for (int32_t e = 0; e < detector.edgeCount; ++e) largestPoint = std::max(largestPoint, edgePoint[static_cast<size_t>(e)]);
  std::vector<uint8_t> marks(static_cast<size_t>(largestPoint) + 1, 0);

  const int32_t s = HoughLevelScale(level, Levels(), minScale, maxScale);
  const int32_t shift = levelShift[static_cast<size_t>(level)];
  // Favours small scales: 1 + (maxScale - s) / maxScale.
  const int64_t bonus = maxScale > 0 ? ((static_cast<int64_t>(maxScale) - s) * 1024) / maxScale + 1024 : 1024;
  // Cheap test ahead of the scan over all edges: radius 2, minScore 300 and 100 points give 58,
  // and a cell needs more than that.
  const int64_t minSupport = (static_cast<int64_t>(levelBoxRadius[static_cast<size_t>(level)]) * minScore * total) >> 10;
  for (int32_t row = 0; row < accHeight; ++row) {
    for (int32_t col = 0; col < accWidth; ++col) {
      const int32_t cell = row * accWidth + col;
      if (cellSupport[static_cast<size_t>(cell)] <= minSupport) continue;
      bool any = false;
      for (int32_t e = 0; e < detector.edgeCount; ++e)
        if (edgeCell[static_cast<size_t>(e)] == cell) {
          marks[static_cast<size_t>(edgePoint[static_cast<size_t>(e)])] = 1;
          any = true;
        }
      // A negative minScore lets cells without support through to this point.
      if (!any) continue;
      int64_t n = 0;
      // Counts and clears in one go, leaving the marks empty for the next cell.
      for (uint8_t& m : marks) {
        n += m;
        m = 0;
      }
      // Q10 share of the outline times the bonus: 60 of 100 points give 614, and at three quarters
      // of maxScale the bonus is 1280, so the score is 767.
      const int64_t score = (((n << 10) / total) * bonus) >> 10;
      if (score <= minScore) continue;
      OfferPeak(col, row, shift, groupIndex, s, static_cast<int32_t>(std::min<int64_t>(score, INT32_MAX)));
    }
  }
}

// Prepares buffers and scaled templates, then runs one voting round per level and group. A
// levelCount of 0 returns at once and leaves the old candidates in place.
int32_t CHoughInt::SearchLevels(const CCannyInt& detector, const int32_t* groupList, int32_t groupListCount) {
  if (levelCount == 0) return 0;
  const int32_t levels = Levels();
  maxCandidates = std::max(maxCandidates, 1);
  candidates.assign(static_cast<size_t>(maxCandidates), ShapeCandidate{});
  candidateCount = 0;

  edgeImageWidth = detector.orientationWidth;
  edgeImageHeight = detector.orientationHeight;
  // A shift of 1 makes an accumulator cell cover 2 x 2 edge image pixels.
  levelShift.assign(static_cast<size_t>(levels), 1);
  levelBoxRadius.assign(static_cast<size_t>(levels), 0);
  for (int32_t i = levels - 1; i >= 0; --i) {
    const int32_t s = HoughLevelScale(i, levels, minScale, maxScale);
    levelBoxRadius[static_cast<size_t>(i)] = s >= 2 ? SqrtQ10(s) >> 11 : 0;
  }
  // The accumulator is sized from level 0 alone, so the levels must share one shift.
  accWidth = edgeImageWidth >> levelShift[0];
  accHeight = edgeImageHeight >> levelShift[0];
  const size_t cells = static_cast<size_t>(std::max(accWidth, 0)) * static_cast<size_t>(std::max(accHeight, 0));
  votes.assign(cells, 0);
  cellSupport.assign(cells, 0);
  edgeCell.assign(static_cast<size_t>(std::max(detector.edgeCount, 0)), -1);
  edgePoint.assign(static_cast<size_t>(std::max(detector.edgeCount, 0)), -1);
  for (ShapeTemplate& shape : templates) ScaleTemplate(shape, levels);
  if (cells == 0 || groupList == nullptr) return candidateCount;

  for (int32_t level = 0; level < levels; ++level) {
    for (int32_t g = 0; g < groupListCount; ++g) {
      const int32_t groupIndex = groupList[g];
      if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= groups.size()) continue;
      std::fill(votes.begin(), votes.end(), 0);
      std::fill(cellSupport.begin(), cellSupport.end(), 0);
      const TemplateGroup& group = groups[static_cast<size_t>(groupIndex)];
      // The order matters: assignment reads the finished votes, and peak collection reads the
      // support and edge assignments.
      CastVotes(level, group, detector);
      AssignEdges(level, group, detector);
      CollectPeaks(level, groupIndex, detector);
    }
  }
  return candidateCount;
}

// Subtracts the offsets because they point from the outline to the reference. Working from
// basePoints rather than the level cache allows any scale. Points outside the image are skipped.
void CHoughInt::DrawCandidate(const ShapeCandidate& candidate, uint8_t* image, int32_t width, int32_t height,
                              uint8_t value) const {
  if (image == nullptr || candidate.groupIndex < 0 || static_cast<size_t>(candidate.groupIndex) >= groups.size())
    return;
  for (int32_t t : groups[static_cast<size_t>(candidate.groupIndex)].templates) {
    if (!ValidTemplate(t)) continue;
    for (const ShapeBasePoint& p : templates[static_cast<size_t>(t)].basePoints) {
      const int64_t x = static_cast<int64_t>(candidate.cellX) - ShiftScaled(p.dx, candidate.scale);
      const int64_t y = static_cast<int64_t>(candidate.cellY) - ShiftScaled(p.dy, candidate.scale);
      if (x >= 0 && x < width && y >= 0 && y < height) image[y * width + x] = value;
    }
  }
}

// Draws the candidate's outline at its own position once per level scale, ignoring the scale it
// was found at.
void CHoughInt::DrawScaleLevels(const ShapeCandidate& candidate, uint8_t* image, int32_t width, int32_t height) const {
  const int32_t levels = Levels();
  for (int32_t i = 0; i < levels; ++i) {
    ShapeCandidate at = candidate;
    at.scale = HoughLevelScale(i, levels, minScale, maxScale);
    DrawCandidate(at, image, width, height, 150);
  }
}

}  // namespace Calder
