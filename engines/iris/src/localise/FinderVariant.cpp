// Search variant 2: the eye finder places both circles coarsely, then the
// pupil is refined, the lids voted and the contours traced.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BoundaryTrace.h"
#include "CircleSearch.h"
#include "EyeFinder.h"
#include "EyeGeometry.h"
#include "EyeRecord.h"
#include "EyelidSearch.h"
#include "Localisation.h"
#include "SearchVariants.h"

namespace orlec {

namespace {

bool FinderHintsInRange(const HalvekSegmentParams& pA) {
  return pA.hintIrisX >= 0 && pA.hintIrisX <= 639 && pA.hintIrisY >= 0 && pA.hintIrisY <= 479 &&
         pA.hintIrisRadius < 240 && pA.hintPupilX >= 0 && pA.hintPupilX <= 639 && pA.hintPupilY >= 0 &&
         pA.hintPupilY <= 479 && pA.hintPupilRadius >= 0 && pA.hintPupilRadius <= 239;
}

// Rejects a pupil not strictly inside the iris or leaving a ring under 30 pixels. With iris 100
// and pupil 40, a centre distance of 50 passes (90 < 100) and 60 fails. The 0.9 ratio adds to the
// ring rule only for iris radii above 300.
bool Implausible(const HalvekEye& eA) {
  const double dx = double(eA.irisX) - eA.pupilX, dy = double(eA.irisY) - eA.pupilY;
  const int64_t distance = int64_t(std::sqrt(dx * dx + dy * dy));
  return distance + eA.pupilRadius >= eA.irisRadius || eA.pupilRadius < 5 || eA.irisRadius <= 0 ||
         eA.irisRadius - eA.pupilRadius < 30 || float(eA.pupilRadius) / float(eA.irisRadius) > 0.9f;
}

struct FinderRun {
  EyeFinderResult result;
  void apply(HalvekEye& eyeA) const {
    eyeA.pupilX = result.pupilX;
    eyeA.pupilY = result.pupilY;
    eyeA.pupilRadius = result.pupilRadius;
    eyeA.irisX = result.irisX;
    eyeA.irisY = result.irisY;
    eyeA.irisRadius = result.irisRadius;
  }
};

}  // namespace

// Runs at most two passes. The second, entered when the pupil shape check returns nonzero, repeats
// the finder with recentring off; a failure there fails the whole call, although shiftedA may
// already hold the first pass.
int32_t LocateEyeWithFinder(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                            HalvekEye* shiftedA, int minIrisRadiusA, int maxIrisRadiusA) {
  uint8_t* image = imagesA.eyeImage;
  uint8_t* mask = imagesA.maskImage;
  if (image == nullptr || mask == nullptr) return HALVEK_INVALID_ARGUMENT;
  if (!FinderHintsInRange(paramsA)) return HALVEK_PARAMETER_OUT_OF_RANGE;
  std::vector<uint8_t> working(image, image + kPixelCount);
  std::fill(mask, mask + kPixelCount, uint8_t(0));
  EyeFinderRequest request;
  request.minIrisRadius = minIrisRadiusA;
  request.maxIrisRadius = maxIrisRadiusA;
  FinderRun finder;
  RunEyeFinder(working.data(), image, mask, request, finder.result);
  finder.apply(eyeA);
  // Kept from the first finder run, because a second run writes to finder.result again.
  const ImageShift shift{finder.result.shiftX, finder.result.shiftY};
  for (int pass = 0; pass < 2; ++pass) {
    const int64_t x = eyeA.irisX, y = eyeA.irisY, r = eyeA.irisRadius;
    // The whole iris circle must lie in the frame: touching column 0 is accepted, x + r equal to
    // kWidth is not.
    if (!(x - r >= 0 && x + r < kWidth && y - r >= 0 && y + r < kHeight)) return HALVEK_LOCALISATION_FAILED;
    const bool refine = finder.result.pupilScore > 0.0f;
    const auto searchPupil = [&](bool absoluteA) {
      if (refine) RefinePupilCircle(eyeA, image, mask, absoluteA);
      else FindPupilCircle(eyeA, image, mask, absoluteA);
    };
    searchPupil(false);
    bool inverted = false;
    // Without positive contrast the pupil is searched again with the absolute flag set, and
    // inverted carries that choice to the later search and the tracing.
    if (!(MeasureIrisContrast(imagesA, eyeA).contrast > 0.0f)) {
      searchPupil(true);
      inverted = true;
    }
    if (Implausible(eyeA)) {
      std::fill(mask, mask + kPixelCount, uint8_t(0));
      return HALVEK_LOCALISATION_FAILED;
    }
    // Voting clears the mask beyond the lids, using the pupil found so far. If the repeated search
    // then moves or resizes the pupil, this copy undoes those cuts so that the second vote starts
    // from the mask as it was before the first.
    const std::vector<uint8_t> savedMask(mask, mask + kPixelCount);
    const int pupilX = eyeA.pupilX, pupilY = eyeA.pupilY, pupilRadius = eyeA.pupilRadius;
    eyeA.visibleRingPercent = FindEyelidsVoting(image, mask, eyeA);
    searchPupil(inverted);
    if (eyeA.pupilX != pupilX || eyeA.pupilY != pupilY || eyeA.pupilRadius != pupilRadius) {
      std::copy(savedMask.begin(), savedMask.end(), mask);
      eyeA.visibleRingPercent = FindEyelidsVoting(image, mask, eyeA);
    }
    eyeA.irisEdge = MeasureIrisEdge(image, eyeA.irisRadius, eyeA.irisX, eyeA.irisY);
    TraceBoundaries(image, mask, eyeA, inverted);
    if (pass == 1) {
      eyeA.secondPass = 1;
      return HALVEK_OK;
    }
    eyeA.secondPass = 0;
    if (shiftedA != nullptr) CopyEyeShifted(shiftedA, &eyeA, shift.column, shift.row);
    // CheckPupilShape stands last so that it runs just for pupil radii strictly between 20 and 200
    // with correction enabled.
    if (!(eyeA.pupilRadius > 20 && eyeA.pupilRadius < 200) || paramsA.correctOffAxis == 0 ||
        CheckPupilShape(image, mask, eyeA, true) == 0)
      return HALVEK_OK;
    std::fill(mask, mask + kPixelCount, uint8_t(0));
    // Refills the working copy from image as it stands after the shape check, so the finder again
    // starts with matching buffers and an empty mask.
    std::memmove(working.data(), image, kPixelCount);
    request.recentre = false;
    RunEyeFinder(working.data(), image, mask, request, finder.result);
    finder.apply(eyeA);
  }
  return HALVEK_OK;
}

}  // namespace orlec
