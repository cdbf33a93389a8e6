/*
 * Finds shapes of unknown position and size by letting edge points vote for centres. Locate
 * derives the settings for one or two finders; Find crops, shrinks and smooths the image, detects
 * edges and calls Search, which tries template groups at a series of scales and keeps a bounded
 * list of candidates. In two-stage mode the coarse finder runs first and its list seeds the main
 * one. Search works in shrunken pixels, and Find converts the results back.
 */
#include "CircleFinder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace orlec {

namespace {

constexpr int kBins = 90;
constexpr float kRadiusPerScale = 0.69225f;
constexpr float kDegreesPerRadian = 57.29578f;

int OrientationBin(float yA, float xA) {
  if (yA == 0.0f && xA == 0.0f) return 0;
  float theta = std::atan2(yA, xA) * kDegreesPerRadian;
  if (theta < 0.0f) theta += 360.0f;
  // Bins are 4 degrees wide, so 45 degrees falls into bin 11. The limit catches an angle that
  // rounds up to 360.
  return std::min(int(theta * kBins / 360.0f), kBins - 1);
}

// Separable smoothing with unnormalised taps f e d 1 d e f; the three
// samples at each end use their inner side twice.
void SmoothLine(float* lineA, int countA, int strideA, float dA, float eA, float fA, std::vector<float>& scratchA) {
  scratchA.assign(size_t(countA), 0.0f);
  const auto at = [&](int iA) { return lineA[std::clamp(iA, 0, countA - 1) * strideA]; };
  const float taps[3] = {dA, eA, fA};
  for (int i = 0; i < countA; ++i) {
    float value = at(i);
    for (int t = 1; t <= 3; ++t) {
      if (i < 3) value += 2.0f * taps[t - 1] * at(i + t);
      else if (i >= countA - 3) value += 2.0f * taps[t - 1] * at(i - t);
      else value += taps[t - 1] * (at(i - t) + at(i + t));
    }
    scratchA[size_t(i)] = value;
  }
  for (int i = 0; i < countA; ++i) lineA[i * strideA] = scratchA[size_t(i)];
}

void Stretch(std::vector<float>& imageA) {
  if (imageA.empty()) return;
  const auto [low, high] = std::minmax_element(imageA.begin(), imageA.end());
  const float lowest = *low;
  float range = *high - lowest;
  if (range == 0.0f) range = 1.0f;
  for (float& v : imageA) v = (v - lowest) * 255.0f / range;
}

}  // namespace

// Marks pixels where the second derivative along the gradient changes sign and the gradient is
// strong on at least one side. In a row 0 0 0 10 40 70 80 80, index 3 has gradient 40 and second
// difference 50, index 4 has 60 and 0, so a threshold below 60 puts the edge at index 3.
// Differences reach two pixels, hence the border left out.
void CCanny::Detect(const float* imageA, int widthA, int heightA) {
  pointsM.clear();
  if (widthA <= 4 || heightA <= 4) return;
  const size_t size = size_t(widthA) * size_t(heightA);
  signM.assign(size, 0);
  strongM.assign(size, 0);
  std::vector<int> bins(size, 0);
  const auto v = [&](int xA, int yA) { return imageA[yA * widthA + xA]; };
  for (int y = 2; y < heightA - 2; ++y)
    for (int x = 2; x < widthA - 2; ++x) {
      const float gx = v(x + 1, y) - v(x - 1, y), gy = v(x, y + 1) - v(x, y - 1);
      const float magnitude = gx * gx + gy * gy;
      if (!(magnitude > 0.0f)) continue;
      const size_t i = size_t(y * widthA + x);
      strongM[i] = magnitude > thresholdM * thresholdM;
      const float vxx = v(x + 2, y) + v(x - 2, y) - 2 * v(x, y), vyy = v(x, y + 2) + v(x, y - 2) - 2 * v(x, y);
      const float vxy = v(x + 1, y + 1) - v(x - 1, y + 1) - v(x + 1, y - 1) + v(x - 1, y - 1);
      signM[i] = 2 * gx * gy * vxy + gx * gx * vxx + gy * gy * vyy > 0.0f;
      bins[i] = OrientationBin(gy, gx);
    }
  for (int y = 2; y < heightA - 2; ++y)
    for (int x = 2; x < widthA - 2; ++x) {
      const size_t i = size_t(y * widthA + x), right = i + 1, below = i + size_t(widthA);
      const bool acrossRight = signM[i] != signM[right] && (strongM[i] || strongM[right]);
      const bool acrossBelow = signM[i] != signM[below] && (strongM[i] || strongM[below]);
      if (acrossRight || acrossBelow) pointsM.push_back({x, y, bins[i]});
    }
}

// Samples a cubic curve through control points of four numbers: x, y and a tangent. Returns the
// index that AddGroup expects, or -1 for a null array or fewer than two points.
int CHough::AddTemplate(const float* controlPointsA, int countA, float normaliserA, float spacingA, float referenceXA,
                        float referenceYA, int binToleranceA) {
  if (controlPointsA == nullptr || countA < 2) return -1;
  std::vector<TemplatePoint> kept;
  double squares = 0;
  float lastX = 0, lastY = 0;
  int lastBin = 0;
  for (int c = 0; c + 1 < countA; ++c) {
    const float* p0 = controlPointsA + 4 * c;
    const float* p1 = p0 + 4;
    for (int step = 0; step < 100; ++step) {
      const float t = float(step) * 0.01f, t2 = t * t, t3 = t2 * t;
      const float h00 = 2 * t3 - 3 * t2 + 1, h01 = 3 * t2 - 2 * t3, h10 = 5 * (t3 - 2 * t2 + t), h11 = 5 * (t3 - t2);
      const float px = h00 * p0[0] + h01 * p1[0] + h10 * p0[2] + h11 * p1[2];
      const float py = -(h00 * p0[1] + h01 * p1[1] + h10 * p0[3] + h11 * p1[3]);
      const float d00 = 6 * t2 - 6 * t, d01 = 6 * t - 6 * t2, d10 = 5 * (3 * t2 - 4 * t + 1), d11 = 5 * (3 * t2 - 2 * t);
      const float dx = d00 * p0[0] + d01 * p1[0] + d10 * p0[2] + d11 * p1[2];
      const float dy = d00 * p0[1] + d01 * p1[1] + d10 * p0[3] + d11 * p1[3];
      // Bins the normal of the curve, not its tangent, so that it can be matched with the gradient
      // bins from Detect.
      const int bin = OrientationBin(-dx, -dy);
      const float distance = (px - lastX) * (px - lastX) + (py - lastY) * (py - lastY);
      // Thins the samples where the curve is straight and keeps more where it turns. The first one
      // is kept in any case, so kept.size() below is not 0.
      if (kept.empty() || distance > spacingA * spacingA || std::abs(bin - lastBin) > binToleranceA) {
        kept.push_back({px, py, bin});
        squares += double(px) * px + double(py) * py;
        lastX = px;
        lastY = py;
        lastBin = bin;
      }
    }
  }
  const float divisor = normaliserA > 0.0f ? normaliserA : float(std::sqrt(squares / double(kept.size())));
  Template shape;
  // The sign change makes each offset lead from the edge point to the reference point, which is
  // what a vote adds.
  for (TemplatePoint& p : kept) p = {-(p.dx - referenceXA) / divisor, -(p.dy - referenceYA) / divisor, p.bin};
  std::stable_sort(kept.begin(), kept.end(), [](const TemplatePoint& a, const TemplatePoint& b) { return a.bin < b.bin; });
  shape.points = kept;
  // binStart[b] is the first point with bin b or higher: bins 0, 0, 2 give 0, 2, 2, 3. Bin b spans
  // binStart[b] up to but not including binStart[b + 1], and equal values mean it has no points.
  for (int b = 0, i = 0; b <= kBins; ++b) {
    while (i < int(kept.size()) && kept[size_t(i)].bin < b) ++i;
    shape.binStart[b] = i;
  }
  templatesM.push_back(std::move(shape));
  return int(templatesM.size()) - 1;
}

int CHough::AddGroup(const std::vector<int>& templatesA) {
  groupsM.push_back(templatesA);
  return int(groupsM.size()) - 1;
}

float CHough::levelScale(int levelA) const {
  if (levels <= 1) return 0.5f * (smallestScale + largestScale);
  return smallestScale + (float(levelA) / float(levels - 1)) * (largestScale - smallestScale);
}

// Merges a candidate with a nearby one of similar scale, the better score winning. At scale 60
// with both tolerances 0.1 that means within 6 cells and a scale from 54 to 66. Otherwise it is
// appended, or displaces the last entry of a full list if it scores higher, and then moves up past
// lower scores.
void CHough::offer(const HoughCandidate& candidateA) {
  const float scale = candidateA.scale;
  for (int i = int(candidatesM.size()) - 1; i >= 0; --i) {
    HoughCandidate& c = candidatesM[size_t(i)];
    const float dx = float(c.column - candidateA.column), dy = float(c.row - candidateA.row);
    const float reach = distanceTolerance * scale;
    if (dx * dx + dy * dy <= reach * reach && std::fabs(c.scale - scale) <= scaleTolerance * scale) {
      if (candidateA.score > c.score) c = candidateA;
      return;
    }
  }
  if (int(candidatesM.size()) < listLength) candidatesM.push_back(candidateA);
  else if (!candidatesM.empty() && candidateA.score > candidatesM.back().score) candidatesM.back() = candidateA;
  for (size_t i = candidatesM.size(); i-- > 1;)
    if (candidatesM[i].score > candidatesM[i - 1].score) std::swap(candidatesM[i], candidatesM[i - 1]);
}

// Visits the cells an edge point votes for: template points in its orientation bin, each spread
// over 3 x 3 cells. The id runs on across the group's templates, so if the first has 30 points,
// point 2 of the second gets id 32 and the two stay distinct.
template <typename Visit>
void CHough::forEachVote(const EdgePoint& edgeA, int groupA, float scaleA, Visit&& visitA) const {
  const EdgePoint& e = edgeA;
  int id = 0;
  for (int t : groupsM[size_t(groupA)]) {
    const Template& shape = templatesM[size_t(t)];
    const int n = ((e.bin % kBins) + kBins) % kBins;
    for (int i = shape.binStart[n]; i < shape.binStart[n + 1]; ++i) {
      const int X = e.x + int(shape.points[size_t(i)].dx * scaleA);
      const int Y = e.y + int(shape.points[size_t(i)].dy * scaleA);
      if (X >= 1 && X < widthM - 2 && Y >= 1 && Y < heightM - 2)
        for (int by = -1; by <= 1; ++by)
          for (int bx = -1; bx <= 1; ++bx) visitA(size_t((Y + by) * widthM + X + bx), id + i);
    }
    id += int(shape.points.size());
  }
}

// Votes have to be complete before edge points commit to a cell, hence two loops. The buffers are
// reused between levels and cleared here.
void CHough::searchLevel(const std::vector<EdgePoint>& edgesA, int groupA, int pointCountA, float scaleA,
                         std::vector<int>& votesA, std::vector<int>& supportA) {
  std::fill(votesA.begin(), votesA.end(), 0);
  std::fill(supportA.begin(), supportA.end(), 0);
  for (const EdgePoint& e : edgesA) forEachVote(e, groupA, scaleA, [&](size_t cellA, int) { ++votesA[cellA]; });
  // Each edge point supports the cell it votes most for.
  std::map<size_t, std::set<int>> supporters;
  for (const EdgePoint& e : edgesA) {
    int bestVotes = -1, bestPoint = -1;
    size_t bestCell = 0;
    forEachVote(e, groupA, scaleA, [&](size_t cellA, int pointA) {
      if (votesA[cellA] > bestVotes) {
        bestVotes = votesA[cellA];
        bestCell = cellA;
        bestPoint = pointA;
      }
    });
    if (bestVotes >= 0 && bestCell > 0) {
      ++supportA[bestCell];
      supporters[bestCell].insert(bestPoint);
    }
  }
  const int needed = int(float(pointCountA) * threshold);
  for (const auto& [cell, points] : supporters) {
    if (supportA[cell] <= needed || pointCountA == 0) continue;
    // Counts distinct template points, so many edge pixels on one short stretch do not make up for
    // missing outline; 45 of 60 points give 0.75.
    const float coverage = float(points.size()) / float(pointCountA);
    if (!(coverage > threshold)) continue;
    HoughCandidate c;
    c.column = int(cell % size_t(widthM));
    c.row = int(cell / size_t(widthM));
    c.group = groupA;
    c.scale = scaleA;
    // Equal coverage scores higher at smaller scales: with limits 20 and 80 the factor is 0.589 at
    // scale 20 and 0.545 at 80.
    c.score = coverage * (std::sqrt(largestScale / (scaleA * smallestScale)) / 5.0f + 0.5f);
    offer(c);
  }
}

// Priors enter the list first and compete with new candidates. Group indices out of range are
// skipped. Grid size and scale limits must be set before, as Find does.
int CHough::Search(const std::vector<EdgePoint>& edgesA, const std::vector<int>& groupsA,
                   const std::vector<HoughCandidate>& priorsA) {
  candidatesM = priorsA;
  if (int(candidatesM.size()) > listLength) candidatesM.resize(size_t(std::max(listLength, 0)));
  if (widthM <= 0 || heightM <= 0 || listLength < 1) return int(candidatesM.size());
  const size_t cells = size_t(widthM) * size_t(heightM);
  std::vector<int> votes(cells), support(cells);
  for (int group : groupsA) {
    if (group < 0 || group >= int(groupsM.size())) continue;
    int pointCount = 0;
    for (int t : groupsM[size_t(group)]) pointCount += int(templatesM[size_t(t)].points.size());
    for (int level = 0; level < std::max(levels, 1); ++level)
      searchLevel(edgesA, group, pointCount, levelScale(level), votes, support);
  }
  return int(candidatesM.size());
}

int CShapeFinder::Find(const uint8_t* imageA, int widthA, int heightA, const std::vector<int>& groupsA,
                       const CShapeFinder* priorA) {
  const int r = std::max(reduce, 1);
  int x0 = 0, y0 = 0, x1 = widthA, y1 = heightA;
  if (useRegion) {
    x0 = std::clamp(std::min(region[0], region[2]), 0, widthA);
    x1 = std::clamp(std::max(region[0], region[2]), 0, widthA);
    y0 = std::clamp(std::min(region[1], region[3]), 0, heightA);
    y1 = std::clamp(std::max(region[1], region[3]), 0, heightA);
  }
  // Pixels that do not fill a whole block are dropped: 101 columns with r = 4 give 25.
  widthM = (x1 - x0) / r;
  heightM = (y1 - y0) / r;
  candidatesM.clear();
  if (widthM <= 0 || heightM <= 0) return 0;
  reducedM.assign(size_t(widthM) * size_t(heightM), 0.0f);
  for (int by = 0; by < heightM; ++by)
    for (int bx = 0; bx < widthM; ++bx) {
      int sum = 0;
      for (int y = 0; y < r; ++y)
        for (int x = 0; x < r; ++x) sum += imageA[(y0 + by * r + y) * widthA + x0 + bx * r + x];
      reducedM[size_t(by * widthM + bx)] = float(sum / (r * r));
    }
  if (sigma > 0.0f) {
    const float s2 = 2.0f * sigma * sigma;
    // Weights at distance 1, 2 and 3; sigma 2 gives 0.882, 0.607 and 0.325. With the centre they
    // add up to more than 1, and the stretch below takes out the gain.
    const float d = std::exp(-1.0f / s2), e = std::exp(-4.0f / s2), f = std::exp(-9.0f / s2);
    std::vector<float> scratch;
    for (int y = 0; y < heightM; ++y) SmoothLine(&reducedM[size_t(y * widthM)], widthM, 1, d, e, f, scratch);
    for (int x = 0; x < widthM; ++x) SmoothLine(&reducedM[size_t(x)], heightM, widthM, d, e, f, scratch);
  }
  Stretch(reducedM);
  Stretch(reducedM);
  cannyM.Detect(reducedM.data(), widthM, heightM);
  smallestScale = float(minRadius) / (float(r) * kRadiusPerScale);
  largestScale = float(maxRadius) / (float(r) * kRadiusPerScale);
  std::vector<HoughCandidate> priors;
  if (priorA != nullptr)
    for (const HoughCandidate& p : priorA->candidates()) {
      if (int(priors.size()) >= listLength) break;
      // Converts from the prior's shrink factor to this one: 3 against 2 gives 1.5, so column 20
      // becomes 30. p.radius is filled at the end of the prior's own Find.
      const float factor = p.scale > 0.0f ? p.radius / (p.scale * kRadiusPerScale * float(r)) : 0.0f;
      HoughCandidate c = p;
      c.column = int(float(p.column) * factor);
      c.row = int(float(p.row) * factor);
      c.scale = p.scale * factor;
      c.score = p.score * priorWeight;
      priors.push_back(c);
    }
  const int count = Search(cannyM.points(), groupsA, priors);
  for (HoughCandidate& c : candidatesM) {
    // Adding 0.5 takes the middle of the block: column 10 with r = 4 is 42, plus the left edge of
    // the region.
    c.imageColumn = int(float(r) * (float(c.column) + 0.5f)) + (useRegion ? x0 : 0);
    c.imageRow = int(float(r) * (float(c.row) + 0.5f)) + (useRegion ? y0 : 0);
    c.radius = float(r) * kRadiusPerScale * c.scale;
  }
  return count;
}

// Both finders get the same templates in the same order, so a group number means the same shape in
// either: 0 a closed outline, 1 a right and a left arc voting for a common centre.
CHead2K::CHead2K() {
  static const float kCircle[] = {-50, 0, 0, 17, 0, 50, 17, 0, 50, 0, 0, -17, 0, -50, -17, 0, -50, 0, 0, 17};
  static const float kRightArc[] = {35.36f, 35.36f, 12, -12, 35.36f, -35.36f, -12, -12};
  static const float kLeftArc[] = {-35.36f, -35.36f, -12, 12, -35.36f, 35.36f, 12, 12};
  for (CShapeFinder* finder : {&mainM, &coarseM}) {
    const int circle = finder->AddTemplate(kCircle, 5, 45, 4, 0, 0, 1);
    const int right = finder->AddTemplate(kRightArc, 2, 45, 4, 0, 0, 1);
    const int left = finder->AddTemplate(kLeftArc, 2, 45, 4, 0, 0, 1);
    finder->AddGroup({circle});
    finder->AddGroup({right, left});
  }
  groupTableM = {{0}, {1}};
}

// Sets neither sigma nor priorWeight; Locate handles those. Without suppress both tolerances are
// 0, and only candidates of the same cell and scale merge.
void CHead2K::configure(CShapeFinder& finderA, int reduceA, int levelsA, int minRadiusA, int maxRadiusA) const {
  finderA.reduce = reduceA;
  finderA.levels = levelsA;
  finderA.minRadius = minRadiusA;
  finderA.maxRadius = maxRadiusA;
  finderA.listLength = maxCandidates;
  finderA.threshold = voteFractionTimes10 / 10.0f;
  finderA.distanceTolerance = finderA.scaleTolerance = suppress ? 0.1f : 0.0f;
  finderA.useRegion = useRegion != 0;
  finderA.region[0] = regionX0;
  finderA.region[1] = regionY0;
  finderA.region[2] = regionX1;
  finderA.region[3] = regionY1;
}

int CHead2K::Locate(const uint8_t* imageA, int widthA, int heightA) {
  resultCandidates.clear();
  resultScores.clear();
  if (imageA == nullptr || widthA <= 0 || heightA <= 0 || maxCandidates < 1) return 0;
  mainM.sigma = sigma;
  int width = widthA, height = heightA;
  if (useRegion) {
    width = std::max(2, std::min(std::abs(regionX1 - regionX0), widthA));
    height = std::max(2, std::min(std::abs(regionY1 - regionY0), heightA));
  }
  if (autoRadius) {
    // Takes the smaller of the width and 0.8 times the height: 640 x 480 gives 384 and radii 15 to
    // 138.
    const float s = 5 * width < 4 * height ? float(width) : 0.8f * float(height);
    maxRadius = int(s * 0.9f / 2.5f);
    minRadius = int(s * 0.1f / 2.5f);
  }
  // The order counts: the shrink factor depends on the radii, and the levels on both. Radii 15 to
  // 138 give reduce 4 without the boost, then 10 levels.
  if (autoReduce) reduce = int(float(maxRadius + minRadius) / 2.0f / 25.0f + 1.0f) + (reduceBoost ? 1 : 0);
  if (reduce < 1) reduce = 1;
  if (autoLevels) levels = std::max(1, int(float(maxRadius - minRadius) * 0.35f / float(reduce)));
  const std::vector<int>& groups = groupTableM[size_t(std::clamp(group, 0, 1))];
  int count;
  if (twoStage) {
    const float d = float(maxRadius - minRadius) / 100.0f;
    // The two ranges overlap: radii 15 to 138 give 15 to 88 here and 51 to 138 for the coarse
    // finder. A level count of 0 still searches once, at the middle scale.
    configure(mainM, reduce, levels * 7 / 10, minRadius, int(60 * d + float(minRadius)));
    configure(coarseM, reduce + 1, levels * 8 / 10, int(30 * d + float(minRadius)), maxRadius);
    mainM.sigma = coarseM.sigma = 2.0f;
    mainM.priorWeight = coarseM.priorWeight = 1.0f;
    coarseM.Find(imageA, widthA, heightA, groups, nullptr);
    count = mainM.Find(imageA, widthA, heightA, groups, &coarseM);
  } else {
    configure(mainM, reduce, levels, minRadius, maxRadius);
    count = mainM.Find(imageA, widthA, heightA, groups, nullptr);
  }
  for (const HoughCandidate& c : mainM.candidates()) {
    resultCandidates.push_back(c);
    resultScores.push_back(c.score * 100.0f);
  }
  return count;
}

}  // namespace orlec
