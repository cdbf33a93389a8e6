// The library's six C functions; no exception leaves them.
#include <algorithm>

#include "platform/nbis/Nfiq.h"
#include "slapsegm/SlapSegmentation.h"

// C linkage keeps the names unmangled, and default visibility exports them even from a build that
// hides its symbols.
#define SLAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace Nuvx::Slap;

// GetNISTQuality's answer to unusable arguments and to anything thrown while rating; both outputs
// are then untouched.
constexpr int kNfiqNotAvailable = -100;

// The caller's first fingerCount slots (0..4) into a fresh crop set.
void loadCropSet(const ::FingerCropSet& fromA, int countA, CropSet& toA) {
  // Slots from countA on keep what initCropSet gave them.
  initCropSet(toA);
  toA.set.cropOption = fromA.cropOption;
  toA.set.targetPpi = fromA.targetPpi;
  toA.set.sourcePpi = fromA.sourcePpi;
  for (int e = 0; e < countA; ++e) {
    toA.set.boxes[e] = fromA.boxes[e];
    // The caller's box angle is dropped, so cropping starts from upright boxes.
    toA.set.boxes[e].angle = 0.0f;
    toA.set.buffers[e] = fromA.buffers[e];
    toA.set.widths[e] = fromA.widths[e];
    toA.set.heights[e] = fromA.heights[e];
  }
}

// Only the sizes go back; the caller's boxes and its slots from countA on stay as they were.
void storeSizes(const CropSet& fromA, int countA, ::FingerCropSet& toA) {
  for (int e = 0; e < countA; ++e) {
    toA.widths[e] = fromA.set.widths[e];
    toA.heights[e] = fromA.set.heights[e];
  }
}

// Sides above the finder's 7500 are refused before a pixel is read, as by the segmentation.
bool hasPixels(const SlapImage* imageA) {
  return imageA != nullptr && imageA->pixels != nullptr && imageA->width > 0 && imageA->width <= 7500 &&
         imageA->height > 0 && imageA->height <= 7500 && imageA->ppi > 0;
}

}  // namespace

// Returns -1 when a required output is null, 1 when something was thrown, else the driver's own
// code. quality and handMeasure are not checked here but passed on as they come.
SLAP_EXPORT int32_t SegmentSlapCVA(const SlapImage* image, int32_t maxRotation, int32_t slapType, int32_t useNfseg,
                                   int32_t missingFingers, int32_t loadOption, int32_t* fingerCount, int32_t* boxes,
                                   int32_t* fingerCodes, int32_t* fingerScores, int32_t* slapScore,
                                   SlapQuality* quality, int32_t* handMeasure, float* angle) {
  // Checked ahead of the other outputs so that the count can be zeroed first: a caller who gets -1
  // for another null pointer still reads 0 fingers.
  if (fingerCount == nullptr) return -1;
  *fingerCount = 0;
  if (boxes == nullptr || fingerCodes == nullptr || fingerScores == nullptr || slapScore == nullptr ||
      angle == nullptr)
    return -1;
  try {
    return SegmentSlapDriver(image, maxRotation, slapType, useNfseg, missingFingers, loadOption, fingerCount, boxes,
                             fingerCodes, fingerScores, slapScore, quality, handMeasure, angle);
  } catch (...) {
    *fingerCount = 0;
    // The driver may have set the count before it threw, so it is zeroed again; the other outputs
    // can hold partial results.
    return 1;
  }
}

SLAP_EXPORT int32_t SegmentSlap(const SlapImage* image, int32_t maxRotation, int32_t slapType, int32_t /*ignored*/,
                                int32_t useNfseg, int32_t* fingerCount, int32_t* boxes, int32_t* fingerCodes,
                                int32_t* fingerScores, int32_t* slapScore, float* angle) {
  // Takes the hand measure for the call below and is then dropped.
  int32_t handMeasure = 0;
  return SegmentSlapCVA(image, maxRotation, slapType, useNfseg, 0, 0, fingerCount, boxes, fingerCodes, fingerScores,
                        slapScore, nullptr, &handMeasure, angle);
}

// Returns 0 on every path. The caller's widths and heights change only after cropping has
// returned, because the work is done on a local crop set.
SLAP_EXPORT int32_t ExtractFingers(const SlapImage* image, int32_t fingerCount, FingerCropSet* set) {
  if (set == nullptr || !hasPixels(image)) return 0;
  try {
    // Bounds the slot loops: 7 becomes 4, and -2 becomes 0, which copies nothing.
    const int count = std::clamp(fingerCount, 0, 4);
    CropSet crop;
    loadCropSet(*set, count, crop);
    CropFingersPlain(image->pixels, image->width, image->height, float(image->ppi), crop);
    storeSizes(crop, count, *set);
  } catch (...) {
  }
  return 0;
}

SLAP_EXPORT int32_t ExtractFingersCVA(const SlapImage* image, int32_t fingerCount, FingerCropSet* set,
                                      int32_t option) {
  if (set == nullptr || !hasPixels(image)) return 0;
  try {
    const int count = std::clamp(fingerCount, 0, 4);
    CropSet crop;
    loadCropSet(*set, count, crop);
    // Only the low byte of option counts: 256 reads as false, 257 as true. Sizes are stored only
    // when the cropping returns 0.
    if (CropFingersAlternative(crop, image->pixels, image->width, image->height, float(image->ppi),
                               (option & 0xFF) != 0) == 0)
      storeSizes(crop, count, *set);
  } catch (...) {
  }
  return 0;
}

SLAP_EXPORT int32_t GetNISTQuality(int32_t width, int32_t height, int32_t ppi, const uint8_t* pixels, int32_t* nfiq,
                                   float* confidence) {
  if (pixels == nullptr || nfiq == nullptr || confidence == nullptr || width <= 0 || height <= 0)
    return kNfiqNotAvailable;
  try {
    // A ppi of -1 stands for 500; other values pass unchanged. Both sides are widened before
    // multiplying, so the pixel count cannot overflow an int.
    const platform::nbis::NfiqRating rating = platform::nbis::RateWithNfiq(
        {pixels, std::size_t(width) * std::size_t(height)}, width, height, ppi == -1 ? 500 : ppi);
    // A negative result goes to the caller before either output is written.
    if (rating.result < 0) return rating.result;
    *nfiq = rating.nfiq;
    *confidence = rating.confidence;
    return rating.result;
  } catch (...) {
    return kNfiqNotAvailable;  // no NBIS, or an image nfiq cannot rate
  }
}

SLAP_EXPORT int32_t CheckQualityQFB(const SlapImage* image, SlapQuality* quality) {
  // -8 is kept for null arguments; later failures give -9.
  if (image == nullptr || quality == nullptr) return -8;
  try {
    const SlapDescriptor d = describeSlap(*image, 1, 12, 0);
    // RateSlap needs somewhere to put these, but of its results only quality reaches the caller.
    int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {}, search = 0, slapScore = 0;
    float angle = 0.0f;
    const int code = RateSlap(&d, 45, 0, 2, &count, boxes, codes, scores, &search, &angle, &slapScore, quality,
                              nullptr, nullptr);
    // A rating that succeeds without finding a finger also counts as a failure.
    return code == 0 && count > 0 ? 0 : -9;
  } catch (...) {
    return -9;
  }
}
