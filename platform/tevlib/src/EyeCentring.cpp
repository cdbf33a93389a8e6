#include "tevlib/EyeCentring.h"

#include "CpuOnly.h"
#include "IrisCentre.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <optional>
#include <vector>

namespace tevlib {

namespace {

// Below this rim contrast (grey levels) the best circle is as likely a lid,
// a brow or a frame as an iris; clear irises on real portraits step up by 15
// to 80 levels.
constexpr float minIrisContrastC = 10.0f;
// The guessed eye distance, from eye boxes, is up to a fifth too long; a
// centred pair outside these bounds has taken something else for an iris.
constexpr float minDistanceRatioC = 0.78f;
constexpr float maxDistanceRatioC = 1.15f;
// Nor may the eye line turn by more than this (radians, 10 degrees): both
// guesses come from one face box and err alike.
constexpr float maxEyeLineTurnC = 0.1745f;
// Each eye's candidates lie within these fractions of the eye distance of
// its guess, across and up or down: a guess from a box on the small working
// image, or from the box's proportions, may be a quarter of the eye distance
// off across; up or down, the brow and the bag below the eye lie not much
// further than its error.
constexpr float candidateReachC = 0.25f;
constexpr float candidateRowsC = 0.15f;
constexpr std::size_t candidatesPerEyeC = 6;
// A gaze to the side breaks the mirror image of the eyes: it weighs a pair
// but does not veto it.
constexpr float mirrorFloorC = 0.25f;
// On a dark face (the bright part about the eye below darkFaceC) a rim
// below minIrisContrastC still counts where it steps up by at least
// minFaintContrastC and by faintShareC of its dark centre's depth.
constexpr float darkFaceC = 120.0f;
constexpr float minFaintContrastC = 6.0f;
constexpr float faintShareC = 0.25f;

float angleOf(cv::Point2f fromA, cv::Point2f toA) { return std::atan2(toA.y - fromA.y, toA.x - fromA.x); }

// The two eyes of a face mirror each other: the patch about the left eye
// (half an eye distance wide, 0.3 high, turned to the eye line) against the
// mirrored patch about the right eye, as a normalised correlation.
class EyeSymmetry {
public:
  // Patches are sampled from the part of greyA within 0.6 eye distances of
  // the two guesses.
  EyeSymmetry(const cv::Mat& greyA, cv::Point2f leftA, cv::Point2f rightA, float eyeDistanceA)
      : stepM(0.5f * eyeDistanceA / float(widthC)) {
    const float margin = 0.6f * eyeDistanceA;
    const cv::Rect around = cv::Rect(cv::Point(int(std::floor(std::min(leftA.x, rightA.x) - margin)),
                                               int(std::floor(std::min(leftA.y, rightA.y) - margin))),
                                     cv::Point(int(std::ceil(std::max(leftA.x, rightA.x) + margin)),
                                               int(std::ceil(std::max(leftA.y, rightA.y) + margin)))) &
                            cv::Rect(0, 0, greyA.cols, greyA.rows);
    originM = cv::Point2f(around.tl());
    cv::GaussianBlur(greyA(around), blurredM, cv::Size(0, 0), std::max(0.5, 0.5 * double(stepM)));
  }
  float of(cv::Point2f leftA, cv::Point2f rightA) const {
    const float angle = angleOf(leftA, rightA);
    const cv::Mat left = sampled(leftA, angle), right = sampled(rightA, angle);
    cv::Mat mirrored;
    cv::flip(right, mirrored, 1);
    return correlation(left, mirrored);
  }

private:
  static constexpr int widthC = 32, heightC = 20;
  static float correlation(const cv::Mat& aA, const cv::Mat& bA) {
    cv::Scalar aMean, aDeviation, bMean, bDeviation;
    cv::meanStdDev(aA, aMean, aDeviation);
    cv::meanStdDev(bA, bMean, bDeviation);
    if (aDeviation[0] < 1.0 || bDeviation[0] < 1.0) return 0.0f;
    const double covariance = cv::mean((aA - aMean[0]).mul(bA - bMean[0]))[0];
    return float(covariance / (aDeviation[0] * bDeviation[0]));
  }
  cv::Mat sampled(cv::Point2f imageCentreA, float angleA) const {
    const cv::Point2f centreA = imageCentreA - originM;
    const float c = std::cos(angleA) * stepM, s = std::sin(angleA) * stepM;
    const float u0 = float(widthC - 1) / 2.0f, v0 = float(heightC - 1) / 2.0f;
    // Patch (u, v) to image (x, y).
    const cv::Matx23f map(c, -s, centreA.x - c * u0 + s * v0, s, c, centreA.y - s * u0 - c * v0);
    cv::Mat patch;
    cv::warpAffine(blurredM, patch, cv::Mat(map), cv::Size(widthC, heightC), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    patch.convertTo(patch, CV_32F);
    return patch;
  }
  float stepM;
  cv::Point2f originM;
  cv::Mat blurredM;
};

}  // namespace

Centring centreEyesOnIrises(const unsigned char* pixelsA, int widthA, int heightA, std::size_t strideA,
                            EyePair& eyesA) {
  useCpuOnly();
  if (pixelsA == nullptr || widthA <= 0 || heightA <= 0 || strideA < std::size_t(widthA)) return Centring::none;
  const cv::Mat grey(heightA, widthA, CV_8UC1, const_cast<unsigned char*>(pixelsA), strideA);
  const cv::Point2f left(eyesA.leftX, eyesA.leftY), right(eyesA.rightX, eyesA.rightY);
  // Guesses outside the image (or not numbers) are not searched around.
  const cv::Rect2f inside(0.0f, 0.0f, float(widthA), float(heightA));
  if (!inside.contains(left) || !inside.contains(right)) return Centring::none;
  const float distance = float(cv::norm(right - left));
  const auto candidates = [&](cv::Point2f guessA) {
    return irisCandidates(grey, guessA, distance, candidateReachC, candidateRowsC, candidatesPerEyeC);
  };
  const std::vector<Iris> lefts = candidates(left), rights = candidates(right);
  if (lefts.empty() || rights.empty()) return Centring::none;
  const EyeSymmetry symmetry(grey, left, right, distance);
  float best = 0.0f;
  const Iris* bestLeft = nullptr;
  const Iris* bestRight = nullptr;
  for (const Iris& l : lefts)
    for (const Iris& r : rights) {
      const float ratio = float(cv::norm(r.centre - l.centre)) / distance;
      if (ratio < minDistanceRatioC || ratio > maxDistanceRatioC) continue;
      if (std::fabs(angleOf(l.centre, r.centre) - angleOf(left, right)) > maxEyeLineTurnC) continue;
      const float mirror = symmetry.of(l.centre, r.centre);
      const float score = std::sqrt(l.strength() * r.strength()) * (mirrorFloorC + std::max(0.0f, mirror));
      if (score > best) best = score, bestLeft = &l, bestRight = &r;
    }
  if (bestLeft == nullptr) return Centring::none;
  const auto faint = [](const Iris& iA) {
    return iA.contrast < minIrisContrastC && (iA.bright > darkFaceC || iA.contrast < minFaintContrastC ||
                                              iA.contrast < faintShareC * iA.depth);
  };
  if (faint(*bestLeft) || faint(*bestRight)) return Centring::none;
  eyesA = {bestLeft->centre.x, bestLeft->centre.y, bestRight->centre.x, bestRight->centre.y};
  const bool clear = bestLeft->contrast >= minIrisContrastC && bestRight->contrast >= minIrisContrastC;
  return clear ? Centring::clear : Centring::faint;
}

}  // namespace tevlib
