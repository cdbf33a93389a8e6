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

std::optional<Iris> irisCentre(const cv::Mat& greyA, cv::Point2f startA, float eyeDistanceA) {
  if (!(eyeDistanceA >= minEyeDistanceC) || greyA.empty()) return std::nullopt;
  const float scale = eyeDistanceA < smallestSearchC ? smallestSearchC / eyeDistanceA
                                                     : std::min(1.0f, largestSearchC / eyeDistanceA);
  const float distance = eyeDistanceA * scale;
  const int reach = int(std::ceil(reachC * distance));
  const float minRadius = minRadiusC * distance, maxRadius = maxRadiusC * distance;
  // The patch holds every sample of the search, in image pixels.
  const float half = (float(reach) + maxRadius + rimHalfWidthC + 3.0f) / scale;
  const cv::Rect wanted(int(std::floor(startA.x - half)), int(std::floor(startA.y - half)),
                        int(std::ceil(2 * half)) + 1, int(std::ceil(2 * half)) + 1);
  if ((wanted & cv::Rect(0, 0, greyA.cols, greyA.rows)) != wanted) return std::nullopt;
  cv::Mat patch;
  greyA(wanted).convertTo(patch, CV_32F);
  if (scale != 1.0f) cv::resize(patch, patch, cv::Size(), scale, scale, scale < 1.0f ? cv::INTER_AREA : cv::INTER_CUBIC);
  cv::GaussianBlur(patch, patch, cv::Size(0, 0), std::max(0.8f, distance / 120.0f));
  // Pixel centres: image x is patch (x + 0.5) * scale - 0.5.
  const auto toPatch = [&](float vA, int originA) { return (vA - float(originA) + 0.5f) * scale - 0.5f; };
  const auto toImage = [&](float vA, int originA) { return (vA + 0.5f) / scale - 0.5f + float(originA); };
  const cv::Point2f centre(toPatch(startA.x, wanted.x), toPatch(startA.y, wanted.y));
  const std::vector<Direction> arcs[2] = {sideArc(false), sideArc(true)};

  const int side = 2 * reach + 1;
  std::vector<float> scores(std::size_t(side) * std::size_t(side), 0.0f);
  float best = minContrastC;
  int bestX = -1, bestY = -1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float cx = centre.x + float(x - reach), cy = centre.y + float(y - reach);
      const float score = rimScore(patch, arcs, cx, cy, minRadius, maxRadius);
      scores[std::size_t(y) * std::size_t(side) + std::size_t(x)] = score;
      if (score > best) best = score, bestX = x, bestY = y;
    }
  if (bestX <= 0 || bestY <= 0 || bestX >= side - 1 || bestY >= side - 1) return std::nullopt;
  // Of the peaks that score nearly as well as the best (rims of pupil and iris
  // mixed, as on a doll's large iris), the one nearest the guess wins.
  const auto at = [&](int xA, int yA) { return scores[std::size_t(yA) * std::size_t(side) + std::size_t(xA)]; };
  nearestRivalPeak(scores, side, reach, rivalShareC * best, bestX, bestY);
  const float peak = at(bestX, bestY);
  const float px = float(bestX) + parabolaPeak(at(bestX - 1, bestY), peak, at(bestX + 1, bestY));
  const float py = float(bestY) + parabolaPeak(at(bestX, bestY - 1), peak, at(bestX, bestY + 1));
  return Iris{{toImage(centre.x + px - float(reach), wanted.x), toImage(centre.y + py - float(reach), wanted.y)}, peak};
}

}  // namespace tevlib
