#include "IrisCentre.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tevlib {

namespace {

// Fractions of the eye distance.
constexpr float reachC = 0.15f;
constexpr float minRadiusC = 0.06f;
constexpr float maxRadiusC = 0.13f;
// Eyes are searched at an eye distance between these, in pixels: larger ones
// scaled down (the search costs the fourth power of the scale), smaller ones
// enlarged, as a rim of few pixels has inner samples on the lids and lashes
// as readily as on the iris.
constexpr float smallestSearchC = 80.0f;
constexpr float largestSearchC = 100.0f;
// Inner and outer samples lie this many search pixels inside and outside the rim.
constexpr float rimHalfWidthC = 1.5f;
static_assert(minRadiusC * smallestSearchC >= 2.0f * rimHalfWidthC, "inner samples stay inside the smallest iris");
// Below this eye distance an iris is less than two pixels across its
// radius: no rim to fit.
constexpr float minEyeDistanceC = 30.0f;
// Grey levels a rim must step up by on both sides: above what noise gives.
constexpr float minContrastC = 3.0f;
// Peaks scoring at least this share of the best count as near ties.
constexpr float rivalShareC = 0.95f;
// Candidates closer than this (a fraction of the eye distance, about a third
// of an iris radius) are one rim.
constexpr float separationC = 0.03f;
// A disc inside every iris, a fraction of the eye distance.
constexpr float irisCoreC = 0.06f;
// The bright part about an eye: the sclera and the skin within this
// fraction of the eye distance of its guess.
constexpr float brightReachC = 0.25f;

float quantile(std::vector<float> valuesA, float shareA) {
  if (valuesA.empty()) return 0.0f;
  const auto nth = valuesA.begin() + std::ptrdiff_t(float(valuesA.size() - 1) * shareA);
  std::nth_element(valuesA.begin(), nth, valuesA.end());
  return *nth;
}

float sample(const cv::Mat& imageA, float xA, float yA) {
  const int x = int(std::floor(xA)), y = int(std::floor(yA));
  const float fx = xA - float(x), fy = yA - float(y);
  const float* top = imageA.ptr<float>(y);
  const float* bottom = imageA.ptr<float>(y + 1);
  return (1 - fy) * ((1 - fx) * top[x] + fx * top[x + 1]) + fy * ((1 - fx) * bottom[x] + fx * bottom[x + 1]);
}

struct Direction {
  float dx, dy;
};

// Unit vectors of the two side arcs, each 90 degrees wide around the horizontal.
std::vector<Direction> sideArc(bool rightA) {
  std::vector<Direction> arc;
  for (int degrees = -45; degrees <= 45; degrees += 5) {
    const double angle = (rightA ? degrees : 180 + degrees) * std::numbers::pi / 180.0;
    arc.push_back({float(std::cos(angle)), float(std::sin(angle))});
  }
  return arc;
}

// Offset of the peak of a parabola through three samples, within half a step.
float parabolaPeak(float beforeA, float atA, float afterA) {
  const float curvature = beforeA - 2 * atA + afterA;
  if (curvature >= 0) return 0.0f;
  return std::clamp(0.5f * (beforeA - afterA) / curvature, -0.5f, 0.5f);
}

// The best rim contrast of a circle about (cxA, cyA) between the radii: the
// geometric mean of the two side arcs' steps up, where both step up.
float rimScore(const cv::Mat& patchA, const std::vector<Direction> (&arcsA)[2], float cxA, float cyA,
               float minRadiusA, float maxRadiusA) {
  float score = 0.0f;
  for (float radius = minRadiusA; radius <= maxRadiusA; radius += 1.0f) {
    float contrast[2];
    for (int k = 0; k < 2; ++k) {
      float sum = 0.0f;
      for (const Direction& d : arcsA[k])
        sum += sample(patchA, cxA + (radius + rimHalfWidthC) * d.dx, cyA + (radius + rimHalfWidthC) * d.dy) -
               sample(patchA, cxA + (radius - rimHalfWidthC) * d.dx, cyA + (radius - rimHalfWidthC) * d.dy);
      contrast[k] = sum / float(arcsA[k].size());
    }
    if (contrast[0] > 0 && contrast[1] > 0) score = std::max(score, std::sqrt(contrast[0] * contrast[1]));
  }
  return score;
}

// Moves (bestXA, bestYA) to the inner local peak of the sideA-square score
// grid that scores at least thresholdA and lies nearest its middle.
void nearestRivalPeak(const std::vector<float>& scoresA, int sideA, int reachA, float thresholdA, int& bestXA,
                      int& bestYA) {
  const auto at = [&](int xA, int yA) { return scoresA[std::size_t(yA) * std::size_t(sideA) + std::size_t(xA)]; };
  float nearest = std::hypot(float(bestXA - reachA), float(bestYA - reachA));
  for (int y = 1; y + 1 < sideA; ++y)
    for (int x = 1; x + 1 < sideA; ++x) {
      const float offset = std::hypot(float(x - reachA), float(y - reachA));
      if (at(x, y) < thresholdA || offset >= nearest) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) peak = peak && at(x + dx, y + dy) <= at(x, y);
      if (peak) nearest = offset, bestXA = x, bestYA = y;
    }
}

}  // namespace

namespace {

// The rim scores of every centre within reachA search pixels of a guess, on
// the guess's patch scaled to the search's eye distance.
class RimScores {
public:
  // Fails (empty()) for eyes too close to refine or a patch outside the image.
  RimScores(const cv::Mat& greyA, cv::Point2f startA, float eyeDistanceA, float reachA) {
    if (!(eyeDistanceA >= minEyeDistanceC) || greyA.empty()) return;
    scaleM = eyeDistanceA < smallestSearchC ? smallestSearchC / eyeDistanceA
                                            : std::min(1.0f, largestSearchC / eyeDistanceA);
    const float distance = eyeDistanceA * scaleM;
    distanceM = distance;
    reachM = int(std::ceil(reachA * distance));
    const float minRadius = minRadiusC * distance, maxRadius = maxRadiusC * distance;
    // The patch holds every sample of the search, in image pixels.
    const float half = (float(reachM) + maxRadius + rimHalfWidthC + 3.0f) / scaleM;
    const cv::Rect wanted(int(std::floor(startA.x - half)), int(std::floor(startA.y - half)),
                          int(std::ceil(2 * half)) + 1, int(std::ceil(2 * half)) + 1);
    if ((wanted & cv::Rect(0, 0, greyA.cols, greyA.rows)) != wanted) return;
    originM = wanted.tl();
    cv::Mat& patch = patchM;
    greyA(wanted).convertTo(patch, CV_32F);
    if (scaleM != 1.0f)
      cv::resize(patch, patch, cv::Size(), scaleM, scaleM, scaleM < 1.0f ? cv::INTER_AREA : cv::INTER_CUBIC);
    cv::GaussianBlur(patch, patch, cv::Size(0, 0), std::max(0.8f, distance / 120.0f));
    centreM = {toPatch(startA.x, originM.x), toPatch(startA.y, originM.y)};
    const std::vector<Direction> arcs[2] = {sideArc(false), sideArc(true)};
    sideM = 2 * reachM + 1;
    scoresM.assign(std::size_t(sideM) * std::size_t(sideM), 0.0f);
    for (int y = 0; y < sideM; ++y)
      for (int x = 0; x < sideM; ++x)
        scoresM[std::size_t(y) * std::size_t(sideM) + std::size_t(x)] =
            rimScore(patch, arcs, centreM.x + float(x - reachM), centreM.y + float(y - reachM), minRadius, maxRadius);
  }

  bool empty() const { return scoresM.empty(); }
  int side() const { return sideM; }
  int reach() const { return reachM; }
  const std::vector<float>& scores() const { return scoresM; }
  float at(int xA, int yA) const { return scoresM[std::size_t(yA) * std::size_t(sideM) + std::size_t(xA)]; }
  // How far the grey about cell (xA, yA) (its darker third, over a disc
  // inside the iris, so that a catchlight does not count) lies below the
  // bright part of the patch (its 90th percentile): the iris and pupil are
  // darker than the lids, bags and brows beside them.
  float bright() const {
    if (brightM < 0.0f) {
      // Over the same square about the guess whatever the reach, so that
      // depths of one eye compare across searches.
      const int half = int(std::ceil(brightReachC * distanceM));
      const cv::Rect square = cv::Rect(int(std::lround(centreM.x)) - half, int(std::lround(centreM.y)) - half,
                                       2 * half + 1, 2 * half + 1) &
                              cv::Rect(0, 0, patchM.cols, patchM.rows);
      const cv::Mat around = patchM(square).clone();
      brightM = quantile(std::vector<float>(around.begin<float>(), around.end<float>()), 0.9f);
    }
    return brightM;
  }
  float depthAt(int xA, int yA) const {
    const float radius = irisCoreC * distanceM;
    const float cx = centreM.x + float(xA - reachM), cy = centreM.y + float(yA - reachM);
    std::vector<float> values;
    for (int dy = -int(radius); dy <= int(radius); ++dy)
      for (int dx = -int(radius); dx <= int(radius); ++dx)
        if (float(dx * dx + dy * dy) <= radius * radius) values.push_back(sample(patchM, cx + float(dx), cy + float(dy)));
    return std::max(0.0f, bright() - quantile(std::move(values), 1.0f / 3.0f));
  }
  bool onEdge(int xA, int yA) const { return xA <= 0 || yA <= 0 || xA >= sideM - 1 || yA >= sideM - 1; }

  // The iris at grid cell (xA, yA), its centre refined between the cells.
  Iris irisAt(int xA, int yA) const {
    const float peak = at(xA, yA);
    const float px = float(xA) + parabolaPeak(at(xA - 1, yA), peak, at(xA + 1, yA));
    const float py = float(yA) + parabolaPeak(at(xA, yA - 1), peak, at(xA, yA + 1));
    return Iris{{toImage(centreM.x + px - float(reachM), originM.x), toImage(centreM.y + py - float(reachM), originM.y)},
                peak};
  }

private:
  // Pixel centres: image x is patch (x + 0.5) * scale - 0.5.
  float toPatch(float vA, int originA) const { return (vA - float(originA) + 0.5f) * scaleM - 0.5f; }
  float toImage(float vA, int originA) const { return (vA + 0.5f) / scaleM - 0.5f + float(originA); }

  float scaleM = 1.0f, distanceM = 0.0f;
  mutable float brightM = -1.0f;
  int reachM = 0, sideM = 0;
  cv::Point originM;
  cv::Point2f centreM;
  std::vector<float> scoresM;
  cv::Mat patchM;
};

}  // namespace

std::optional<Iris> irisCentre(const cv::Mat& greyA, cv::Point2f startA, float eyeDistanceA) {
  const RimScores grid(greyA, startA, eyeDistanceA, reachC);
  if (grid.empty()) return std::nullopt;
  float best = minContrastC;
  int bestX = -1, bestY = -1;
  for (int y = 0; y < grid.side(); ++y)
    for (int x = 0; x < grid.side(); ++x)
      if (grid.at(x, y) > best) best = grid.at(x, y), bestX = x, bestY = y;
  if (bestX < 0 || grid.onEdge(bestX, bestY)) return std::nullopt;
  // Of the peaks that score nearly as well as the best (rims of pupil and iris
  // mixed, as on a doll's large iris), the one nearest the guess wins.
  nearestRivalPeak(grid.scores(), grid.side(), grid.reach(), rivalShareC * best, bestX, bestY);
  Iris iris = grid.irisAt(bestX, bestY);
  iris.depth = grid.depthAt(bestX, bestY);
  iris.bright = grid.bright();
  return iris;
}

std::vector<Iris> irisCandidates(const cv::Mat& greyA, cv::Point2f startA, float eyeDistanceA, float reachA,
                                 float verticalReachA, std::size_t mostA) {
  const RimScores grid(greyA, startA, eyeDistanceA, std::max(reachA, verticalReachA));
  std::vector<Iris> peaks;
  if (grid.empty()) return peaks;
  const int rows = int(std::lround(float(grid.reach()) * std::min(1.0f, verticalReachA / reachA)));
  for (int y = std::max(1, grid.reach() - rows); y + 1 < grid.side() && y <= grid.reach() + rows; ++y)
    for (int x = 1; x + 1 < grid.side(); ++x) {
      const float score = grid.at(x, y);
      if (score <= minContrastC) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1 && peak; ++dy)
        for (int dx = -1; dx <= 1; ++dx) peak = peak && grid.at(x + dx, y + dy) <= score;
      if (!peak) continue;
      Iris iris = grid.irisAt(x, y);
      iris.depth = grid.depthAt(x, y);
      iris.bright = grid.bright();
      peaks.push_back(iris);
    }
  // Strongest first, by rim contrast and depth together; a peak within 3 %
  // of the eye distance of a stronger one is the same rim.
  std::stable_sort(peaks.begin(), peaks.end(), [](const Iris& aA, const Iris& bA) { return aA.strength() > bA.strength(); });
  std::vector<Iris> found;
  for (const Iris& iris : peaks) {
    if (found.size() >= mostA) break;
    const bool repeated = std::any_of(found.begin(), found.end(), [&](const Iris& oA) {
      return cv::norm(oA.centre - iris.centre) < separationC * eyeDistanceA;
    });
    if (!repeated) found.push_back(iris);
  }
  return found;
}

}  // namespace tevlib
