#include "PolarCircleFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "EyeGeometry.h"

namespace orlec {

namespace {

constexpr int kDirections = 128;
constexpr int kNoEdge = -255;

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
        const int value = 2 * (outerSum / outerCount - innerSum / innerCount);
        edge[size_t(m * kDirections + l)] = value < 0 || value > 250 ? 0 : value;
      }
    return edge;
  }

  static int Wrap(int lA) { return (lA % kDirections + kDirections) % kDirections; }

private:
  int radiiM;
  std::vector<uint8_t> greyM;
  std::vector<uint8_t> maskM;
};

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

}  // namespace

float PolarCircleFit(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, int rminA, int rmaxA,
                     int hintA, FitCircle& circleA, FitMode modeA) {
  const bool iris = modeA == FitMode::Iris;
  int rmin = rminA;
  const int rmax = rmaxA;
  if (iris && hintA > 0 && 1.2f * float(hintA) > float(rmin)) rmin = int(1.2f * float(hintA));
  const int k = std::max(rmax - rmin + 1, 5);
  const int radii = std::min({rmax + 5, heightA, widthA});
  const int cx0 = circleA.x, cy0 = circleA.y;
  circleA.r = iris ? (rmin + rmax) / 2 : hintA;
  if (radii < 3 || rmin > rmax) return -1000.0f / 30000.0f;
  const PolarImage polar(imageA, widthA, heightA, maskA, cx0, cy0, radii, modeA);
  const std::vector<int> edge = polar.edges();
  Edge strongest[kDirections], second[kDirections];
  for (int l = 0; l < kDirections; ++l) {
    if (iris && InUpperSector(l)) continue;
    strongest[l].strength = second[l].strength = iris ? 5 : 2;
    for (int j = 0; j < k; ++j) {
      const int R = rmin + j;
      if (R < 1) continue;
      if (R > radii - 2) break;
      if (!polar.valid(R - 1, l) || !polar.valid(R, l) || !polar.valid(R + 1, l) || !polar.valid(R, l - 1) ||
          !polar.valid(R, l + 1))
        continue;
      int v = edge[size_t(R * kDirections + l)];
      if (iris && v > 180) v /= 2;
      if (v > strongest[l].strength) {
        second[l] = strongest[l];
        strongest[l] = {j, v};
      } else if (v > second[l].strength) {
        second[l] = {j, v};
      }
    }
  }
  if (iris) RemoveOutliers(strongest, second);
  const AngleTables& t = Angles();
  float pointX[kDirections][2], pointY[kDirections][2];
  bool has[kDirections][2];
  for (int l = 0; l < kDirections; ++l)
    for (int e = 0; e < 2; ++e) {
      const Edge& edgePoint = e == 0 ? strongest[l] : second[l];
      has[l][e] = edgePoint.offset != kNoEdge;
      pointX[l][e] = float(cx0) + t.cos[2 * l] * float(rmin + edgePoint.offset);
      pointY[l][e] = float(cy0) - t.sin[2 * l] * float(rmin + edgePoint.offset);
    }
  struct Level {
    int centreReach, centreStep, radiusReach, radiusStep;
    float tolerance;
  };
  static constexpr Level kLevels[] = {{16, 8, 12, 4, 64.0f}, {6, 4, 6, 4, 32.0f}, {2, 1, 2, 1, 32.0f}};
  int cu = cx0, cv = cy0, cw = circleA.r;
  float best = 0.0f;
  for (int level = iris ? 0 : 1; level < 3; ++level) {
    const Level& lv = kLevels[level];
    best = 0.0f;
    int bu = cu, bv = cv, bw = cw;
    for (int du = -lv.centreReach; du <= lv.centreReach; du += lv.centreStep)
      for (int dv = -lv.centreReach; dv <= lv.centreReach; dv += lv.centreStep)
        for (int dw = -lv.radiusReach; dw <= lv.radiusReach; dw += lv.radiusStep) {
          const int U = cu + du, V = cv + dv, W = std::clamp(cw + dw, rmin, rmax);
          float score = 0.0f;
          for (int l = 0; l < kDirections; ++l) {
            if (iris && InUpperSector(l)) continue;
            const float weight = InLowerSector(l) || InUpperSector(l) ? 0.5f : 1.0f;
            const float px = float(U) + t.cos[2 * l] * float(W), py = float(V) - t.sin[2 * l] * float(W);
            float term = 0.0f;
            for (int e = 0; e < 2; ++e) {
              if (!has[l][e]) continue;
              const float q = (pointX[l][e] - px) * (pointX[l][e] - px) + (pointY[l][e] - py) * (pointY[l][e] - py);
              if (q <= lv.tolerance) term = std::max(term, (lv.tolerance - q) * (lv.tolerance - q));
            }
            score += weight * term;
          }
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
  }
  circleA = {cu, cv, cw};
  return (best - 1000.0f) / 30000.0f;
}

}  // namespace orlec
