// The localisation driver, its search variants, the ring extraction and the
// iris contrast.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BoundaryTrace.h"
#include "CircleSearch.h"
#include "EyeGeometry.h"
#include "EyeRecord.h"
#include "EyelidSearch.h"
#include "FocusFigures.h"
#include "IrisSampling.h"
#include "Localisation.h"
#include "Occlusion.h"
#include "SearchVariants.h"

namespace orlec {

namespace {

// These limits go to the interlaced search and the eye finder; the other two circle searches do
// not receive them.
constexpr int kMinIrisRadius = 85;
constexpr int kMaxIrisRadius = 185;

// A record left at zero is refused, because the iris radius hint must be at least 1 and larger
// than the pupil's.
bool HintsInRange(const HalvekSegmentParams& pA) {
  return pA.hintIrisX >= 0 && pA.hintIrisX <= 639 && pA.hintIrisY >= 0 && pA.hintIrisY <= 479 &&
         pA.hintIrisRadius >= 1 && pA.hintIrisRadius <= 239 && pA.hintPupilX >= 0 && pA.hintPupilX <= 639 &&
         pA.hintPupilY >= 0 && pA.hintPupilY <= 479 && pA.hintPupilRadius >= 0 && pA.hintPupilRadius <= 239 &&
         pA.hintPupilRadius < pA.hintIrisRadius;
}

// Computed in 64 bits so that extreme values cannot overflow. At centre column 320 a radius of 319
// still fits, while 320 would reach column 640.
bool CircleInImage(const HalvekEye& eyeA) {
  const int64_t x = eyeA.irisX, y = eyeA.irisY, r = eyeA.irisRadius;
  return x - r >= 0 && x + r < kWidth && y - r >= 0 && y + r < kHeight;
}

// The fraction is cut off: offsets of 3 and 4 give 5, offsets of 2 and 2 give 2.
int64_t CentreDistance(const HalvekEye& eyeA) {
  const double dx = double(eyeA.irisX) - eyeA.pupilX, dy = double(eyeA.irisY) - eyeA.pupilY;
  return int64_t(std::sqrt(dx * dx + dy * dy));
}

bool PupilInsideIris(const HalvekEye& eyeA) {
  return CentreDistance(eyeA) + eyeA.pupilRadius < eyeA.irisRadius;
}

// Adds two percent of both radii together, rounded: iris 110 and pupil 40 give 3, so the pupil
// becomes 43.
void EnlargePupil(HalvekEye& eyeA) {
  eyeA.pupilRadius += int(std::floor(0.02 * (double(eyeA.irisRadius) + eyeA.pupilRadius) + 0.5));
}

enum class Variant { Standard, Interlaced, LateReflections };

// Repairs the interlace or sets up the reflection mask as the variant asks.
void PrepareImage(uint8_t* imageA, uint8_t* maskA, const HalvekSegmentParams& paramsA, Variant variantA) {
  // The repair comes first so that the reflection mask is made from the repaired rows.
  if (variantA == Variant::Interlaced) RepairInterlace(imageA);
  // Late reflections start from a full mask, and LocateInsideIris clears them after the lids are
  // found. An interlaced search with maskReflections at 0 matches no branch and works on the mask
  // the caller supplied.
  if (variantA == Variant::LateReflections) std::fill(maskA, maskA + kPixelCount, uint8_t(1));
  else if (paramsA.maskReflections != 0) MaskReflections(imageA, maskA, false);
  else if (variantA == Variant::Standard) std::fill(maskA, maskA + kPixelCount, uint8_t(1));
}

// The variant's iris circle search (it may update the radius hint).
bool SearchIrisCircle(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, HalvekSegmentParams& paramsA,
                      Variant variantA, ImageShift& shiftA, bool firstA) {
  switch (variantA) {
    case Variant::Standard:
      return FindIrisCircle(eyeA, imageA, maskA, paramsA.hintIrisRadius, paramsA.searchBoxHeight, paramsA.searchBoxWidth,
                            shiftA, firstA);
    case Variant::LateReflections:
      return FindIrisCircleAnyPolarity(eyeA, imageA, maskA, paramsA.hintIrisRadius, paramsA.searchBoxHeight,
                                       paramsA.searchBoxWidth, shiftA, firstA);
    case Variant::Interlaced:
      // The box is ten times the size given in the parameters, multiplied in 64 bits and clamped
      // so that large settings cannot overflow.
      return FindIrisCircleFromHint(eyeA, imageA, maskA, paramsA.hintIrisRadius,
                                    int(std::clamp<int64_t>(int64_t(paramsA.searchBoxHeight) * 10, INT32_MIN, INT32_MAX)),
                                    int(std::clamp<int64_t>(int64_t(paramsA.searchBoxWidth) * 10, INT32_MIN, INT32_MAX)),
                                    shiftA, firstA, kMinIrisRadius, kMaxIrisRadius);
  }
  return false;
}

// Inside a found iris circle: the pupil (searched inverted when the iris
// shows no contrast), the lids and the contours; false when the pupil does
// not fit inside the iris.
bool LocateInsideIris(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA, Variant variantA,
                      bool firstA) {
  uint8_t* image = imagesA.eyeImage;
  uint8_t* mask = imagesA.maskImage;
  // Measured at the radius the search found, before it is reduced below; PlausibleIris judges this
  // value later.
  eyeA.irisEdge = MeasureIrisEdge(image, eyeA.irisRadius, eyeA.irisX, eyeA.irisY);
  // Written as a negation so that NaN is replaced too. The change is made in the caller's
  // parameters.
  if (!(paramsA.scaleFloor >= 1.0f)) paramsA.scaleFloor = 1.0f;
  // Draws the circle inwards by roughly the square root of the radius less one: 100 becomes 91,
  // and 120 becomes 111.
  eyeA.irisRadius -= int(std::sqrt(float(eyeA.irisRadius)) - 1.0f);
  FindPupilCircle(eyeA, image, mask, false);
  bool inverted = false;
  // Contrast is clamped at 0, so this holds when the iris median is no brighter than the pupil
  // median, or when the ring has no usable pixel. The search is then repeated for the opposite
  // polarity.
  if (!(MeasureIrisContrast(imagesA, eyeA).contrast > 0.0f)) {
    FindPupilCircle(eyeA, image, mask, true);
    inverted = true;
  }
  EnlargePupil(eyeA);
  if (!PupilInsideIris(eyeA)) return false;
  eyeA.visibleRingPercent = FindEyelids(image, mask, eyeA);
  // Repeats the pupil search once the lids are known, with the polarity settled above, so the
  // radius is enlarged anew. The result is not tested here; LocateWithIrisSearch checks the fit
  // again at its end.
  FindPupilCircle(eyeA, image, mask, inverted);
  EnlargePupil(eyeA);
  // Runs before the contours are traced, so they follow the repainted image. The mask is extended,
  // not rebuilt, and the second pass does not repeat the step.
  if (variantA == Variant::LateReflections && firstA && paramsA.maskReflections != 0)
    MaskReflections(image, mask, true);
  TraceBoundaries(image, mask, eyeA, inverted);
  return true;
}

// Variants 0, 1 and 4: an iris circle search first, then the pupil, the
// contrast test, the lids and the contours; an elliptical pupil may bring a
// second pass on the corrected image.
int32_t LocateWithIrisSearch(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                             HalvekEye* shiftedA, Variant variantA) {
  uint8_t* image = imagesA.eyeImage;
  uint8_t* mask = imagesA.maskImage;
  if (image == nullptr || mask == nullptr) return HALVEK_INVALID_ARGUMENT;
  if (!HintsInRange(paramsA)) return HALVEK_PARAMETER_OUT_OF_RANGE;
  eyeA.secondPass = 0;
  PrepareImage(image, mask, paramsA, variantA);
  ImageShift shift;
  for (int pass = 0; pass < 2; ++pass) {
    const bool first = pass == 0;
    // The first pass takes the hinted centre, or keeps the one already in the record when both
    // hints are 0. The second pass drops the first result and starts from 0, 0.
    if (!first) {
      eyeA.irisX = 0;
      eyeA.irisY = 0;
    } else if (paramsA.hintIrisX != 0 || paramsA.hintIrisY != 0) {
      eyeA.irisX = paramsA.hintIrisX;
      eyeA.irisY = paramsA.hintIrisY;
    }
    ImageShift passShift = first ? shift : ImageShift{};
    const bool found = SearchIrisCircle(eyeA, image, mask, paramsA, variantA, passShift, first);
    if (first) shift = passShift;
    if (!found || !CircleInImage(eyeA)) return HALVEK_LOCALISATION_FAILED;
    if (!LocateInsideIris(imagesA, paramsA, eyeA, variantA, first)) return HALVEK_LOCALISATION_FAILED;
    if (!first) {
      eyeA.secondPass = 1;
      break;
    }
    eyeA.secondPass = 0;
    // Copied in the first pass, before CheckPupilShape gets the image, so the copy describes the
    // eye without the off-axis correction. A second pass does not update it.
    if (shiftedA != nullptr) CopyEyeShifted(shiftedA, &eyeA, shift.column, shift.row);
    // A pupil this small skips the shape check and with it the second pass.
    if (eyeA.pupilRadius <= 10) break;
    // The call must stay on the left of the ||, since it is meant to run with the correction
    // switched off as well. A second pass needs both a nonzero answer and correctOffAxis.
    if (CheckPupilShape(image, mask, eyeA, paramsA.correctOffAxis != 0) == 0 || paramsA.correctOffAxis == 0) break;
  }
  // The last pupil search in LocateInsideIris came after its own fit test, so the final circles
  // are tested here.
  return PupilInsideIris(eyeA) ? HALVEK_OK : HALVEK_LOCALISATION_FAILED;
}

// An iris circle must be brighter outside than inside by a fifth (a wrong
// circle through the iris or the lids measures about 1.0 to 1.12, real and
// rendered irises 1.39 and above), and hold the pupil within the ratios the
// eye finder accepts.
constexpr float kMinIrisEdge = 1.25f;
constexpr float kMinPupilRatio = 0.13f;
constexpr float kMaxPupilRatio = 0.93f;

bool PlausibleIris(const HalvekEye& eyeA) {
  // The negated comparison also refuses a NaN edge, and the radius test guards the division below.
  // For an iris radius of 91 the accepted pupil radii are 12 to 84.
  if (eyeA.irisRadius <= 0 || !(eyeA.irisEdge >= kMinIrisEdge)) return false;
  const float ratio = float(eyeA.pupilRadius) / float(eyeA.irisRadius);
  return ratio >= kMinPupilRatio && ratio <= kMaxPupilRatio;
}

int32_t RunVariantOnce(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA, HalvekEye* shiftedA,
                       uint8_t modeA) {
  switch (modeA) {
    case kSearchInterlaced:
      return LocateWithIrisSearch(imagesA, paramsA, eyeA, shiftedA, Variant::Interlaced);
    case kSearchWithFinder:
      return LocateEyeWithFinder(imagesA, paramsA, eyeA, shiftedA, kMinIrisRadius, kMaxIrisRadius);
    case kSearchLateReflections:
      return LocateWithIrisSearch(imagesA, paramsA, eyeA, shiftedA, Variant::LateReflections);
    // Mode 0 and any value without a case of its own run the standard search.
    default:
      return LocateWithIrisSearch(imagesA, paramsA, eyeA, shiftedA, Variant::Standard);
  }
}

// A located circle that is no plausible iris is a failed localisation, not a result.
int32_t RunVariant(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA, HalvekEye* shiftedA,
                   uint8_t modeA) {
  const int32_t result = RunVariantOnce(imagesA, paramsA, eyeA, shiftedA, modeA);
  // On such a failure the eye record keeps the rejected circles, so callers must go by the result.
  return result == HALVEK_OK && !PlausibleIris(eyeA) ? HALVEK_LOCALISATION_FAILED : result;
}

int32_t LocateAndExtractOnce(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                             HalvekEye* shiftedA, int16_t* normalisedA, uint8_t modeA) {
  int32_t result = RunVariant(imagesA, paramsA, eyeA, shiftedA, modeA);
  if (result == HALVEK_OK) result = ExtractIris(imagesA, paramsA, eyeA, normalisedA);
  // The shifted copy was made during the search, before the usability was known. If the search
  // failed, this passes on whatever value the record already held.
  if (shiftedA != nullptr) shiftedA->usability = eyeA.usability;
  return result;
}

int Truncated(float usabilityA) { return int(usabilityA); }

// Mode 3: the finder first; the standard search on a scratch copy of all
// state when the first attempt failed or is below usability 250; the more
// usable attempt stays (the first on a tie).
int32_t LocateFinderThenStandard(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                                 HalvekEye* shiftedA, HalvekIrisCode& codeA) {
  // All copies must be taken before the first attempt, which changes the eye, parameters, image
  // and mask in place. The overlay only needs room, because DrawOverlay fills it completely.
  HalvekEye scratchEye = eyeA;
  HalvekEye scratchShifted = shiftedA != nullptr ? *shiftedA : HalvekEye{};
  HalvekSegmentParams scratchParams = paramsA;
  std::vector<uint8_t> scratchImage(imagesA.eyeImage, imagesA.eyeImage + kPixelCount);
  std::vector<uint8_t> scratchMask(imagesA.maskImage, imagesA.maskImage + kPixelCount);
  std::vector<uint8_t> scratchOverlay(imagesA.overlayImage != nullptr ? kPixelCount : 0);
  int32_t result =
      LocateAndExtractOnce(imagesA, paramsA, eyeA, shiftedA, &codeA.normalisedImage[0][0], kSearchWithFinder);
  // A failed first attempt counts as 0, so any successful second one beats it.
  int best = result == HALVEK_OK ? Truncated(eyeA.usability) : 0;
  if (result != HALVEK_OK || best < 250) {
    const HalvekImage scratchImages{scratchImage.data(),
                                    imagesA.overlayImage != nullptr ? scratchOverlay.data() : nullptr,
                                    scratchMask.data()};
    std::vector<int16_t> normalised(size_t(kRingCount) * kRingAngles);
    const int32_t second =
        LocateAndExtractOnce(scratchImages, scratchParams, scratchEye, shiftedA != nullptr ? &scratchShifted : nullptr,
                             normalised.data(), kSearchStandard);
    if (second == HALVEK_OK && Truncated(scratchEye.usability) > best) {
      // The eye, parameters, images and ring samples are taken over together, because each
      // describes the same attempt; leaving one out would pair circles with the wrong mask or
      // image. If the second attempt does not win, the first one's data and result code stay.
      paramsA = scratchParams;
      eyeA = scratchEye;
      if (shiftedA != nullptr) *shiftedA = scratchShifted;
      std::memmove(imagesA.eyeImage, scratchImage.data(), kPixelCount);
      if (imagesA.overlayImage != nullptr) std::memmove(imagesA.overlayImage, scratchOverlay.data(), kPixelCount);
      std::memmove(imagesA.maskImage, scratchMask.data(), kPixelCount);
      std::memmove(&codeA.normalisedImage[0][0], normalised.data(), normalised.size() * sizeof(int16_t));
      result = HALVEK_OK;
      best = Truncated(scratchEye.usability);
    }
  }
  if (result == HALVEK_OK && best < 5) result = HALVEK_SEGMENTATION_FAILED;
  return result;
}

int64_t HistogramTotal(const int* histogramA) {
  int64_t total = 0;
  for (int b = 0; b < 256; ++b) total += histogramA[b];
  return total;
}

}  // namespace

int RepairInterlace(uint8_t* imageA) {
  int64_t even = 0, odd = 0, difference = 0;
  // Six columns with 240 row pairs each give the 1440 samples used as divisor below.
  for (int column : {200, 240, 280, 320, 360, 400})
    for (int group = 0; group < kHeight / 6; ++group)
      for (int pair = 0; pair < 3; ++pair) {
        const int upper = imageA[PixelIndex(column, 6 * group + 2 * pair)];
        const int lower = imageA[PixelIndex(column, 6 * group + 2 * pair + 1)];
        even += upper;
        odd += lower;
        difference += std::abs(upper - lower);
      }
  const float evenMean = float(even) / 1440.0f, oddMean = float(odd) / 1440.0f;
  // Repairs when the two fields differ in mean by more than one grey level, or when the summed
  // pair difference per column exceeds 1800, about 7.5 per pair. Otherwise the image is left
  // alone.
  if (!(std::fabs(evenMean - oddMean) > 1.0f || difference / 6 > 1800)) return 0;
  for (int y = 0; y < kHeight; y += 2) {
    uint8_t* evenRow = imageA + y * kWidth;
    uint8_t* oddRow = evenRow + kWidth;
    // The darker field replaces the brighter one; with equal means the even rows are kept. Each
    // pair of rows is identical afterwards.
    if (oddMean < evenMean) std::memmove(evenRow, oddRow, kWidth);
    else std::memmove(oddRow, evenRow, kWidth);
  }
  return 1;
}

IrisContrast MeasureIrisContrast(const HalvekImage& imagesA, const HalvekEye& eyeA) {
  const uint8_t* image = imagesA.eyeImage;
  const uint8_t* mask = imagesA.maskImage;
  const auto histogram = [&](int cxA, int cyA, int64_t innerA, int64_t outerA, int radiusA, int* binsA) {
    // The radius is limited so that a damaged record cannot produce extreme bounds; a negative one
    // gives an empty histogram.
    const int64_t r = std::clamp(radiusA, 0, 100000);
    const int top = int(std::max<int64_t>(0, cyA - r)), bottom = int(std::min<int64_t>(kHeight, cyA + r));
    const int left = int(std::max<int64_t>(0, cxA - r)), right = int(std::min<int64_t>(kWidth, cxA + r));
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const int64_t d2 = (int64_t(x) - cxA) * (x - cxA) + (int64_t(y) - cyA) * (y - cyA);
        const int index = PixelIndex(x, y);
        // Only mask bytes of exactly 1 count, unlike the tests for nonzero elsewhere, so a mask
        // with other set values would leave the histograms empty. Both distance limits are
        // exclusive.
        if (mask[index] == 1 && d2 > innerA && d2 < outerA) ++binsA[image[index]];
      }
  };
  int iris[256] = {}, pupil[256] = {};
  const int64_t rp = eyeA.pupilRadius, ri = eyeA.irisRadius;
  // The inner limit uses the pupil's radius around the iris centre, not around the pupil's own
  // centre.
  histogram(eyeA.irisX, eyeA.irisY, rp * rp, ri * ri, eyeA.irisRadius, iris);
  // An inner limit of -1 lets the centre pixel, at distance 0, take part.
  histogram(eyeA.pupilX, eyeA.pupilY, -1, rp * rp, eyeA.pupilRadius, pupil);
  IrisContrast result;
  int p5 = 0, median = 0, p95 = 0;
  if (const int64_t total = HistogramTotal(iris); total > 0) {
    int stage = 0;
    int64_t cumulative = 0;
    for (int b = 0; b < 256 && stage < 3; ++b) {
      cumulative += iris[b];
      const double t = double(cumulative) / double(total);
      // At most one stage is passed per bin: a ring wholly of grey 100 yields 100, 101 and 102.
      if (stage == 0 && t > 0.05) (p5 = b, stage = 1);
      else if (stage == 1 && t > 0.5) (median = b, stage = 2);
      else if (stage == 2 && t > 0.95) (p95 = b, stage = 3);
    }
  }
  int pupilMedian = 0;
  if (const int64_t total = HistogramTotal(pupil); total > 0) {
    int64_t cumulative = 0;
    for (int b = 0; b < 256; ++b) {
      cumulative += pupil[b];
      if (double(cumulative) / double(total) > 0.5) {
        pupilMedian = b;
        break;
      }
    }
  }
  // A 5th percentile of 70 and a 95th of 121 give 1 - 51 / 255 = 0.8. An empty ring leaves both at
  // 0, hence flatness 1 and contrast 0.
  result.flatness = 1.0f - float(p95 - p5) / 255.0f;
  result.contrast = std::clamp(float(median - pupilMedian) / 255.0f, 0.0f, 1.0f);
  return result;
}

int32_t ExtractIris(const HalvekImage& imagesA, const HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                    int16_t* normalisedA) {
  // Sampling comes first because the rating reads its ring entries and its reduced mask. A failed
  // sampling sets the usability to 0, whereas a rating of 4 or less stays readable in the record.
  if (SampleIrisRings(imagesA, paramsA, eyeA, normalisedA) != 0) {
    eyeA.usability = 0.0f;
    return HALVEK_SEGMENTATION_FAILED;
  }
  return ComputeUsability(imagesA, eyeA, normalisedA) > 4 ? HALVEK_OK : HALVEK_SEGMENTATION_FAILED;
}

int32_t LocaliseAndExtract(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                           HalvekEye* shiftedA, HalvekIrisCode& codeA) {
  if (imagesA.eyeImage == nullptr || imagesA.maskImage == nullptr) return HALVEK_INVALID_ARGUMENT;
  // Taken from the image as supplied, before the search repairs or repaints it.
  const FocusFigures figures = ComputeFocusFigures(imagesA.eyeImage);
  int32_t result;
  if (paramsA.searchMode == kSearchFinderThenStandard)
    result = LocateFinderThenStandard(imagesA, paramsA, eyeA, shiftedA, codeA);
  else
    result = LocateAndExtractOnce(imagesA, paramsA, eyeA, shiftedA, &codeA.normalisedImage[0][0], paramsA.searchMode);
  // Stored last because mode 3 may replace the whole eye record with its scratch copy. They are
  // set after a failed search too.
  eyeA.sharpness = figures.sharpness;
  eyeA.focus = figures.focus;
  eyeA.interlace = figures.interlace;
  return result;
}

int32_t PrepareIris(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA, HalvekIrisCode& codeA) {
  return LocaliseAndExtract(imagesA, paramsA, eyeA, nullptr, codeA);
}

int32_t LocateEye(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA) {
  // The full extraction runs, so an eye that is found but yields too few usable rings also counts
  // as failure. The record and the code bytes live until PrepareIris returns, and a failed
  // allocation throws for the exported caller to translate.
  auto scratch = std::make_unique<HalvekIrisCode>();
  std::vector<uint8_t> code(1024);
  scratch->code = code.data();
  scratch->length = 512;
  return PrepareIris(imagesA, paramsA, eyeA, *scratch);
}

}  // namespace orlec
