/*
 * Turns the search for a circle into a search over radial lines. The image is resampled around the
 * start centre into a grid of radius by direction, brightness steps along the radius are measured
 * there, and up to two per direction are turned back into image points. Candidate circles are then
 * scored against those points, each level starting from the winner of the level before. Directions
 * are handled by index throughout, so the grid, the edge arrays, the points and the scoring must
 * agree on the same 128 steps, and edge offsets count from the minimum radius, not from the
 * centre.
 */
#include "PolarCircleFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "EyeGeometry.h"

namespace orlec {

namespace {

constexpr int kDirections = 128;
// Lies outside the real offsets, which start at 0, so an entry holding it has no edge whatever its
// strength says.
constexpr int kNoEdge = -255;

// Direction 32 is straight up, because the sine is subtracted from y. This range is centred on it,
// and the lower one on 96, straight down.
bool InUpperSector(int lA) { return lA >= 17 && lA <= 47; }
bool InLowerSector(int lA) { return lA >= 85 && lA <= 107; }

struct Edge {
  int offset = kNoEdge;
  int strength = 0;
};

uint8_t& cell(std::vector<uint8_t>& vA, int mA, int lA) { return vA[size_t(mA * kDirections + lA)]; }
uint8_t cell(const std::vector<uint8_t>& vA, int mA, int lA) { return vA[size_t(mA * kDirections + lA)]; }

class PolarImage {
public:
  PolarImage(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, int cxA, int cyA, int radiiA,
             FitMode modeA)
      : radiiM(radiiA), greyM(size_t(radiiA) * kDirections), maskM(greyM.size()) {
    const AngleTables& t = Angles();
    for (int l = 0; l < kDirections; ++l) {
      int last = 127;
      for (int m = 0; m < radiiA; ++m) {
        const int x = SaturatingInt(float(cxA) + float(m) * t.cos[2 * l]);
        const int y = SaturatingInt(float(cyA) - float(m) * t.sin[2 * l]);
        if (x >= 0 && x < widthA && y >= 0 && y < heightA) {
          last = imageA[y * widthA + x];
          cell(greyM, m, l) = uint8_t(last);
          cell(maskM, m, l) = maskA[y * widthA + x];
        } else {
          cell(greyM, m, l) = uint8_t(last);
          cell(maskM, m, l) = 253;
        }
      }
      int kept = 128;
      for (int m = 0; m < radiiA; ++m) {
        const uint8_t code = cell(maskM, m, l);
        if (modeA == FitMode::Iris ? code == 253 : code >= 253) cell(greyM, m, l) = uint8_t(kept);
        else kept = cell(greyM, m, l);
      }
    }
  }

  bool valid(int mA, int lA) const { return cell(maskM, mA, Wrap(lA)) < 253; }
  int grey(int mA, int lA) const { return cell(greyM, mA, Wrap(lA)); }

  // 2 (outer - inner) over the three neighbouring directions, 0..250.
  std::vector<int> edges() const {
    // Rows 0, 1 and the last ones have fewer neighbours: row 0 and the last row stay 0, and rows
    // next to them use a single ring on the short side.
    std::vector<int> edge(size_t(radiiM) * kDirections, 0);
    for (int l = 0; l < kDirections; ++l)
      for (int m = 1; m <= radiiM - 2; ++m) {
        int innerSum = 0, innerCount = 0, outerSum = 0, outerCount = 0;
        const auto add = [&](int radiusA, int& sumA, int& countA) {
          for (int d = -1; d <= 1; ++d)
            if (valid(radiusA, l + d)) {
              sumA += grey(radiusA, l + d);
              ++countA;
            }
        };
        add(m - 1, innerSum, innerCount);
        if (m > 2) add(m - 2, innerSum, innerCount);
        add(m + 1, outerSum, outerCount);
        if (m < radiiM - 2) add(m + 2, outerSum, outerCount);
        if (innerCount == 0 || outerCount == 0) continue;
        // Each mean is truncated before the subtraction: sums of 181 and 302 over three cells give
        // 60 and 100, so the value is 80. Darkening steps and steps above 250 become 0 instead of
        // being clamped, so they cannot win as edges.
        const int value = 2 * (outerSum / outerCount - innerSum / innerCount);
        edge[size_t(m * kDirections + l)] = value < 0 || value > 250 ? 0 : value;
      }
    return edge;
  }

  // The remainder of a negative number is negative in C++, so the size is added before the second
  // remainder: -1 becomes 127.
  static int Wrap(int lA) { return (lA % kDirections + kDirections) % kDirections; }

private:
  int radiiM;
  std::vector<uint8_t> greyM;
  std::vector<uint8_t> maskM;
};

// The mean comes from the strongest edges at the sides alone, but the test is applied to both
// edges of every direction. With a mean of 40, strengths from 20 to 60 stay. A second edge can
// survive when the strongest is dropped.
void RemoveOutliers(Edge* strongestA, Edge* secondA) {
  double sum = 0;
  int count = 0;
  for (int l = 0; l < kDirections; ++l)
    if (!InUpperSector(l) && !InLowerSector(l) && strongestA[l].offset != kNoEdge) {
      sum += strongestA[l].strength;
      ++count;
    }
  if (count == 0) return;
  const double mean = sum / count;
  for (int l = 0; l < kDirections; ++l)
    for (Edge* edge : {&strongestA[l], &secondA[l]})
      if (edge->offset != kNoEdge && std::fabs(edge->strength - mean) > mean / 2) *edge = Edge{};
}

// The strongest and second strongest edge along each direction at radii
// rmin .. rmin + k - 1, where the cell and its four neighbours are valid.
void FindRadialEdges(const PolarImage& polarA, const std::vector<int>& edgeA, int rminA, int kA, int radiiA,
                     bool irisA, Edge* strongestA, Edge* secondA) {
  for (int l = 0; l < kDirections; ++l) {
    if (irisA && InUpperSector(l)) continue;
    // This is a threshold, not an edge: the offset stays kNoEdge until a value exceeds it. When
    // the first edge arrives, the placeholder moves into the second slot and still counts as no
    // edge.
    strongestA[l].strength = secondA[l].strength = irisA ? 5 : 2;
    for (int j = 0; j < kA; ++j) {
      const int R = rminA + j;
      if (R < 1) continue;
      if (R > radiiA - 2) break;
      if (!polarA.valid(R - 1, l) || !polarA.valid(R, l) || !polarA.valid(R + 1, l) || !polarA.valid(R, l - 1) ||
          !polarA.valid(R, l + 1))
        continue;
      int v = edgeA[size_t(R * kDirections + l)];
      // Very strong steps are demoted rather than dropped: 200 counts as 100 and loses to a step
      // of 120.
      if (irisA && v > 180) v /= 2;
      if (v > strongestA[l].strength) {
        secondA[l] = strongestA[l];
        strongestA[l] = {j, v};
      } else if (v > secondA[l].strength) {
        secondA[l] = {j, v};
      }
    }
  }
}

// The two edges of each direction as image points.
struct EdgePoints {
  float x[kDirections][2], y[kDirections][2];
  bool has[kDirections][2];
};

void PlaceEdgePoints(const Edge* strongestA, const Edge* secondA, int cxA, int cyA, int rminA, EdgePoints& pointsA) {
  const AngleTables& t = Angles();
  for (int l = 0; l < kDirections; ++l)
    for (int e = 0; e < 2; ++e) {
      const Edge& edgePoint = e == 0 ? strongestA[l] : secondA[l];
      pointsA.has[l][e] = edgePoint.offset != kNoEdge;
      // Without an edge these coordinates are meaningless, so readers must check has first.
      pointsA.x[l][e] = float(cxA) + t.cos[2 * l] * float(rminA + edgePoint.offset);
      pointsA.y[l][e] = float(cyA) - t.sin[2 * l] * float(rminA + edgePoint.offset);
    }
}

struct FitLevel {
  int centreReach, centreStep, radiusReach, radiusStep;
  float tolerance;
};

// How well the circle (U, V, W) passes the edge points: per direction the
// best squared closeness of an edge within the tolerance, the top and
// bottom sectors at half weight.
float CircleSupport(const EdgePoints& pointsA, int U, int V, int W, float toleranceA, bool irisA) {
  const AngleTables& t = Angles();
  float score = 0.0f;
  for (int l = 0; l < kDirections; ++l) {
    if (irisA && InUpperSector(l)) continue;
    const float weight = InLowerSector(l) || InUpperSector(l) ? 0.5f : 1.0f;
    // The edge point is compared with the circle's point in the same direction index, not with the
    // nearest point of the circle, so a sideways shift of the centre also costs support.
    const float px = float(U) + t.cos[2 * l] * float(W), py = float(V) - t.sin[2 * l] * float(W);
    float term = 0.0f;
    for (int e = 0; e < 2; ++e) {
      if (!pointsA.has[l][e]) continue;
      const float q = (pointsA.x[l][e] - px) * (pointsA.x[l][e] - px) + (pointsA.y[l][e] - py) * (pointsA.y[l][e] - py);
      // Distances are squared, so a tolerance of 64 reaches 8 pixels. A perfect hit gives 4096 and
      // one 4 pixels off gives (64 - 16) squared, 2304. Taking the maximum keeps two close edges
      // from counting twice.
      if (q <= toleranceA) term = std::max(term, (toleranceA - q) * (toleranceA - q));
    }
    score += weight * term;
  }
  return score;
}

// One level of the search around (cu, cv, cw), which become the best circle;
// returns its support.
float RefineCircle(const EdgePoints& pointsA, const FitLevel& lv, int rminA, int rmaxA, bool irisA, int& cu, int& cv,
                   int& cw) {
  float best = 0.0f;
  int bu = cu, bv = cv, bw = cw;
  for (int du = -lv.centreReach; du <= lv.centreReach; du += lv.centreStep)
    for (int dv = -lv.centreReach; dv <= lv.centreReach; dv += lv.centreStep)
      for (int dw = -lv.radiusReach; dw <= lv.radiusReach; dw += lv.radiusStep) {
        const int U = cu + du, V = cv + dv, W = std::clamp(cw + dw, rminA, rmaxA);
        const float score = CircleSupport(pointsA, U, V, W, lv.tolerance, irisA);
        // The strict comparison keeps the first of equal candidates, and leaves the start circle
        // in place when nothing scores above 0.
        if (score > best) {
          best = score;
          bu = U;
          bv = V;
          bw = W;
        }
      }
  cu = bu;
  cv = bv;
  cw = bw;
  return best;
}

}  // namespace

float PolarCircleFit(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, int rminA, int rmaxA,
                     int hintA, FitCircle& circleA, FitMode modeA) {
  const bool iris = modeA == FitMode::Iris;
  int rmin = rminA;
  const int rmax = rmaxA;
  // A hint of 50 raises a minimum of 40 to 60.
  if (iris && hintA > 0 && 1.2f * float(hintA) > float(rmin)) rmin = int(1.2f * float(hintA));
  const int k = std::max(rmax - rmin + 1, 5);
  const int radii = std::min({rmax + 5, heightA, widthA});
  const int cx0 = circleA.x, cy0 = circleA.y;
  circleA.r = iris ? (rmin + rmax) / 2 : hintA;
  // The radius has already been written at this point. The returned value equals that of a search
  // without support, and the check also guarantees the ordered bounds that std::clamp needs.
  if (radii < 3 || rmin > rmax) return -1000.0f / 30000.0f;
  const PolarImage polar(imageA, widthA, heightA, maskA, cx0, cy0, radii, modeA);
  Edge strongest[kDirections], second[kDirections];
  FindRadialEdges(polar, polar.edges(), rmin, k, radii, iris, strongest, second);
  if (iris) RemoveOutliers(strongest, second);
  EdgePoints points;
  PlaceEdgePoints(strongest, second, cx0, cy0, rmin, points);
  // The middle level tries offsets -6, -2, 2 and 6, so its start is not a candidate itself; the
  // last level's reach of 2 in steps of 1 closes those gaps.
  static constexpr FitLevel kLevels[] = {{16, 8, 12, 4, 64.0f}, {6, 4, 6, 4, 32.0f}, {2, 1, 2, 1, 32.0f}};
  int cu = cx0, cv = cy0, cw = circleA.r;
  float best = 0.0f;
  for (int level = iris ? 0 : 1; level < 3; ++level) best = RefineCircle(points, kLevels[level], rmin, rmax, iris, cu, cv, cw);
  circleA = {cu, cv, cw};
  return (best - 1000.0f) / 30000.0f;
}

}  // namespace orlec
