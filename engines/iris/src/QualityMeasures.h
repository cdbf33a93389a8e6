// Raw quality measures of an enrolled eye image: plain arithmetic on the
// segmentation record, the image inside the iris ring, the code's mask and
// texture level, and a quadratic matchability model. Stateless.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

inline constexpr int32_t kMaxUsableBits = 1536;

// x limited to lo..hi (a NaN stays NaN).
inline float Limited(float xA, float loA, float hiA) { return xA < loA ? loA : (xA > hiA ? hiA : xA); }

// 0.39 at 39, 1 from 40 to 100, falling to 0 at 160.
float ExposureCurve(int32_t irisGreyA);

// 1 - (P95 - P5) / 255 of the grey levels of usable pixels (mask byte 1)
// strictly inside the iris ring; 1 for an empty ring or a missing image.
float IrisRingFlatness(const HalvekImage& imagesA, const HalvekEye& eyeA);

// Share of the iris annulus not hidden in the lower and side sectors of the
// normalised image.
float ComputeVisibleArea(const HalvekEye& eyeA, const HalvekIrisCode& codeA);

// 0, or -1 (out untouched) when fewer than 8 features are given. Features 0..10.
int32_t EvaluateQualityModel(const float* featuresA, int countA, float& outA);

// The matchability model's value, 0..10.
float ComputeMatchability(const HalvekImage& imagesA, const HalvekEye& eyeA, const HalvekIrisCode& codeA,
                          const HalvekEnrolState* stateA);

// Fills every field of the record that is not -1.
void ComputeQualityMeasures(const HalvekImage& imagesA, const HalvekEye& eyeA, const HalvekIrisCode& codeA,
                            const HalvekEnrolState* stateA, HalvekQualityMeasures& measuresA);

}  // namespace orlec
