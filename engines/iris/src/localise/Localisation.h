// The localisation pipeline: one 640 x 480 eye image to a segmentation record
// (circles, eyelid curves, contours, measures in HalvekEye), a refined mask
// (0 = excluded pixel) and the normalised iris image (8 rings x 256 angles,
// 8 x mean grey, -1 invalid). Plain functions over caller-owned records; no
// state survives a call and nothing throws.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

inline constexpr int kRingCount = 8;
inline constexpr int kRingAngles = 256;
inline constexpr int16_t kInvalidRingSample = -1;

// Search modes of HalvekSegmentParams::searchMode.
enum SearchMode : uint8_t {
  kSearchStandard = 0,
  kSearchInterlaced = 1,
  kSearchWithFinder = 2,
  kSearchFinderThenStandard = 3,
  kSearchLateReflections = 4
};

// Focus figures, one localisation variant (two in mode 3, keeping the more
// usable) and the ring sampling. Fills the eye record, the shifted copy (when
// given; the eye in the caller's image coordinates) and the code record's
// normalised image. 0, 5 localisation failed, 8 missing image, 9 parameter
// out of range, -1 extraction failed.
int32_t LocaliseAndExtract(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                           HalvekEye* shiftedA, HalvekIrisCode& codeA);

// LocaliseAndExtract without a shifted copy.
int32_t PrepareIris(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA, HalvekIrisCode& codeA);

// PrepareIris into a scratch code record that is discarded.
int32_t LocateEye(const HalvekImage& imagesA, HalvekSegmentParams& paramsA, HalvekEye& eyeA);

// Samples the iris described by the eye record into the normalised image
// (int16[2048]) and rates its usability (written to eyeA.usability).
// 0, or -1 when the sampling fails or the usability is 4 or less.
int32_t ExtractIris(const HalvekImage& imagesA, const HalvekSegmentParams& paramsA, HalvekEye& eyeA,
                    int16_t* normalisedA);

struct IrisContrast {
  float contrast = 0.0f;  // (iris median - pupil median) / 255, 0..1
  float flatness = 1.0f;  // 1 - (P95 - P5) / 255 of the iris ring
};

// Grey statistics of the iris ring and the pupil disc over mask bytes of 1.
IrisContrast MeasureIrisContrast(const HalvekImage& imagesA, const HalvekEye& eyeA);

}  // namespace orlec
