#include "tevlib/EyeCentring.h"

#include "CpuOnly.h"
#include "IrisCentre.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tevlib {

namespace {

// Below this rim contrast (grey levels) the best circle is as likely a lid,
// a brow or a frame as an iris; clear irises on real portraits step up by 15
// to 80 levels.
constexpr float minIrisContrastC = 10.0f;
// The guessed eye distance, from eye boxes, is up to a fifth too long, or a
// fifth too short where one eye box lies on the inner corner; a centred pair
// outside these bounds has taken something else for an iris.
constexpr float minDistanceRatioC = 0.78f;
constexpr float maxDistanceRatioC = 1.25f;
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
constexpr float mirrorFloorC = 0.5f;
// A gaze to the side moves both irises one way in their eyes: the two
// patches then match unmirrored. Such a match counts at this share, as an
// iris and the other eye's corner may match so too.
constexpr float sideGazeShareC = 0.8f;
// On a dark face (the bright part about the eye below darkFaceC) with eyes
// at least minFaintEyeDistanceC pixels apart (smaller ones are searched
// enlarged, where a faint rim is as likely a lid's edge), a rim below
// minIrisContrastC still counts where it steps up by at least
// minFaintContrastC and by faintShareC of its dark centre's depth.
constexpr float darkFaceC = 120.0f;
constexpr float minFaintEyeDistanceC = 80.0f;
constexpr float minFaintContrastC = 6.0f;
constexpr float faintShareC = 0.25f;
// The wide search's pair replaces the near one where it lies on other
// features (an eye further than sameIrisC of the eye distance from the near
// one's) and its pairScore is at least replacingShareC times the near pair's.
constexpr float sameIrisC = 0.06f;
constexpr float replacingShareC = 1.25f;
// A near-black iris in near-black sclera barely steps up at its rim, while
// the lid's edge below it steps up more. A faint rim about a near-black
// centre (at least nearBlackDepthC below the bright part around it, and
// itself at most nearBlackGreyC) within
// guessReachC of the eye distance of its guess, with no clear rim on the
// same iris, is taken for the guessed iris: it weighs guessShareC times in
// the wide search, and a pair whose faint eyes are all such rims is not
// dropped for its rims' share of their depth. A faint rim about a shallower
// centre (15 to 40 levels on the marked photos, against 100 to 111 for a
// near-black iris) is as likely a circle beside a clear iris: no such weight.
// The reach allows for the guess's own error on such an eye (0.043 to 0.062
// of the eye distance on the marked near-black irises, the faint rim's peak
// up to 0.03 further off); reaches of 0.08 to 0.12 give the same eyes on
// every marked copy, 0.05 misses the rim on some. About a centre that is
// dark but not black (faint rims about centres of 40 to 72 grey levels on
// S007-01, S010-01 and S033-06, against 1.5 to 3.5 on S030-01) a faint rim
// that far from its guess is as likely a lid's crease, as on S033-06.
constexpr float guessReachC = 0.08f;
constexpr float guessShareC = 1.6f;
constexpr float nearBlackDepthC = 64.0f;
constexpr float nearBlackGreyC = 16.0f;
// A blurred iris (its rim stepping up by less than blurredRimC, the least a
// clear iris steps up by) gives several rim fits a few pixels apart on the
// same iris (within sameIrisC of the eye distance) whose pairs weigh nearly
// alike, and which of them weighs most is set by a copy's resampling. Each
// weighs in the eye's place from 0 at tieShareC of the chosen pair's weight
// to 1 at the chosen pair's own; a sharp iris's best fit stands.
constexpr float tieShareC = 0.8f;
constexpr float blurredRimC = 15.0f;
// Fits closer than this are one rim (the candidate search keeps no two closer).
constexpr float oneRimC = 0.03f;

float angleOf(cv::Point2f fromA, cv::Point2f toA) { return std::atan2(toA.y - fromA.y, toA.x - fromA.x); }

// The two eyes of a face mirror each other: the patch about the left eye
// (half an eye distance wide, 0.3 high, turned to the eye line) against the
// mirrored patch about the right eye, as a normalised correlation; or, at
// sideGazeShareC, against the patch as it is, for a gaze to the side.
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
    return std::max(correlation(left, mirrored), sideGazeShareC * correlation(left, right));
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

bool keepsTheGuesses(cv::Point2f leftA, cv::Point2f rightA, cv::Point2f guessLeftA, cv::Point2f guessRightA,
                     float distanceA) {
  const float ratio = float(cv::norm(rightA - leftA)) / distanceA;
  return ratio >= minDistanceRatioC && ratio <= maxDistanceRatioC &&
         std::fabs(angleOf(leftA, rightA) - angleOf(guessLeftA, guessRightA)) <= maxEyeLineTurnC;
}

struct Pair {
  Iris left, right;
};

// Each eye on the clear iris rim nearest its guess (within 15 % of the eye
// distance), when both have one and the pair keeps the guesses' bounds.
std::optional<Pair> nearPair(const cv::Mat& greyA, cv::Point2f leftA, cv::Point2f rightA, float distanceA) {
  const std::optional<Iris> left = irisCentre(greyA, leftA, distanceA);
  const std::optional<Iris> right = irisCentre(greyA, rightA, distanceA);
  if (!left || !right || left->contrast < minIrisContrastC || right->contrast < minIrisContrastC ||
      !keepsTheGuesses(left->centre, right->centre, leftA, rightA, distanceA))
    return std::nullopt;
  return Pair{*left, *right};
}

// A pair's weight: its strength, and how well its patches mirror each other.
float pairScore(const Pair& pairA, const EyeSymmetry& symmetryA) {
  return std::sqrt(pairA.left.strength() * pairA.right.strength()) *
         (mirrorFloorC + std::max(0.0f, symmetryA.of(pairA.left.centre, pairA.right.centre)));
}

struct Scored {
  Pair pair;
  float score;
};

// Each eye's candidates across a quarter of the eye distance of its guess,
// and the weight of a pair of them.
class WideSearch {
public:
  WideSearch(const cv::Mat& greyA, cv::Point2f leftA, cv::Point2f rightA, float distanceA,
             const EyeSymmetry& symmetryA)
      : leftM(leftA), rightM(rightA), distanceM(distanceA), symmetryM(symmetryA),
        leftsM(irisCandidates(greyA, leftA, distanceA, candidateReachC, candidateRowsC, candidatesPerEyeC)),
        rightsM(irisCandidates(greyA, rightA, distanceA, candidateReachC, candidateRowsC, candidatesPerEyeC)) {}

  // The pair within the guesses' bounds with the best weight; none when its
  // rims are too faint.
  std::optional<Scored> best() const {
    std::optional<Scored> found;
    for (const Iris& l : leftsM)
      for (const Iris& r : rightsM) {
        if (!keepsTheGuesses(l.centre, r.centre, leftM, rightM, distanceM)) continue;
        const float score = weight({l, r});
        if (!found || score > found->score) found = Scored{{l, r}, score};
      }
    // A rim below minIrisContrastC is too faint on a small or bright face,
    // or below minFaintContrastC; else the pair is, where its rims step up by
    // less than faintShareC of its dark centres' depth. Judged on the pair, a
    // pair about that bound is taken or dropped alike on either side.
    const auto tooFaint = [&](const Iris& iA) {
      return iA.contrast < minIrisContrastC &&
             (distanceM < minFaintEyeDistanceC || iA.bright > darkFaceC || iA.contrast < minFaintContrastC);
    };
    if (found) {
      const Iris& l = found->pair.left;
      const Iris& r = found->pair.right;
      const bool guessed = (l.contrast >= minIrisContrastC || atGuess(l, true)) &&
                           (r.contrast >= minIrisContrastC || atGuess(r, false));
      const bool faintPair = std::min(l.contrast, r.contrast) < minIrisContrastC && !guessed &&
                             l.contrast + r.contrast < faintShareC * (l.depth + r.depth);
      if (tooFaint(l) || tooFaint(r) || faintPair) return std::nullopt;
    }
    return found;
  }

  // Each blurred eye of pairA moved to the weighted mean of its fit and the
  // other fits on its iris (more than one rim and at most sameIrisC apart)
  // by how nearly they weigh as much as pairA, paired with the other eye:
  // near ties of a blurred iris settle on its middle alike on every copy,
  // rather than on whichever fit a copy's resampling puts first.
  Pair amongTies(const Pair& pairA) const {
    const float chosen = weight(pairA);
    if (!(chosen > 0.0f)) return pairA;
    const auto settled = [&](bool leftA) {
      Iris eye = leftA ? pairA.left : pairA.right;
      if (eye.contrast >= blurredRimC) return eye;
      cv::Point2f sum = eye.centre;
      float count = 1.0f;
      for (const Iris& other : leftA ? leftsM : rightsM) {
        const double apart = cv::norm(other.centre - eye.centre);
        if (apart < oneRimC * distanceM || apart > sameIrisC * distanceM) continue;
        const float score = weight(leftA ? Pair{other, pairA.right} : Pair{pairA.left, other});
        const float w = std::clamp((score / chosen - tieShareC) / (1.0f - tieShareC), 0.0f, 1.0f);
        sum += w * other.centre;
        count += w;
      }
      eye.centre = sum / count;
      return eye;
    };
    return Pair{settled(true), settled(false)};
  }

private:
  // A faint rim about a near-black centre at its guess, with no clear rim on the same iris.
  bool atGuess(const Iris& iA, bool leftA) const {
    const std::vector<Iris>& others = leftA ? leftsM : rightsM;
    return iA.contrast < minIrisContrastC && iA.depth >= nearBlackDepthC && iA.bright - iA.depth <= nearBlackGreyC &&
           cv::norm(iA.centre - (leftA ? leftM : rightM)) <= guessReachC * distanceM &&
           std::none_of(others.begin(), others.end(), [&](const Iris& oA) {
             return oA.contrast >= minIrisContrastC && cv::norm(oA.centre - iA.centre) <= sameIrisC * distanceM;
           });
  }
  float weight(const Pair& pairA) const {
    float score = pairScore(pairA, symmetryM);
    if (atGuess(pairA.left, true)) score *= guessShareC;
    if (atGuess(pairA.right, false)) score *= guessShareC;
    return score;
  }

  cv::Point2f leftM, rightM;
  float distanceM;
  const EyeSymmetry& symmetryM;
  std::vector<Iris> leftsM, rightsM;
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
  const std::optional<Pair> near = nearPair(grey, left, right, distance);
  const EyeSymmetry symmetry(grey, left, right, distance);
  const WideSearch search(grey, left, right, distance, symmetry);
  const std::optional<Scored> wide = search.best();
  // The near rims, the finer centres, stand unless the wide search finds a
  // clearly better pair elsewhere: then one of them is a lid, a bag or a
  // corner.
  const auto sameIrises = [&](const Pair& aA, const Pair& bA) {
    return cv::norm(aA.left.centre - bA.left.centre) <= sameIrisC * distance &&
           cv::norm(aA.right.centre - bA.right.centre) <= sameIrisC * distance;
  };
  const bool replaced =
      wide && (!near || (!sameIrises(*near, wide->pair) && wide->score > replacingShareC * pairScore(*near, symmetry)));
  const std::optional<Pair> chosen = replaced ? std::optional<Pair>(wide->pair) : near;
  if (!chosen) return Centring::none;
  const Pair settled = search.amongTies(*chosen);
  eyesA = {settled.left.centre.x, settled.left.centre.y, settled.right.centre.x, settled.right.centre.y};
  const bool clear = chosen->left.contrast >= minIrisContrastC && chosen->right.contrast >= minIrisContrastC;
  return clear ? Centring::clear : Centring::faint;
}

}  // namespace tevlib
