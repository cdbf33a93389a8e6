#pragma once
// Single steps of the eye search on a face candidate: the pose class of a
// yaw estimate, the labelling of a dark-pixel mask into 8-connected blobs,
// and the rule by which a frontal eye pair with more face-check confidence
// outweighs a darker one. Pure functions; reentrant.
#include <cstdint>

namespace Calder {

inline constexpr int16_t kDarkPixel = -1;  // 0xFFFF in the mask
inline constexpr int32_t kMaxBlobLabels = 30;

// Pose class 0..4 of yaw90 (90 = frontal): [0, 35) 0, [35, 75) 1,
// [75, 105] 2, (105, 145] 3, (145, 180] 4; outside 0..180 `current` stays.
int32_t PoseClassOfYaw(int32_t yaw90, int32_t current);

// Labels the kDarkPixel entries of a width x height mask (row stride width)
// in place with 1..K, 8-connected, and returns K. Blobs joined anywhere along
// their outline are one label (U and W shapes included). Only 30 blobs get a
// label: pixels that would open a 31st stay background (0), as do pixels
// that touch only such pixels.
int32_t LabelComponents(int16_t* mask, int32_t width, int32_t height);

// Whether a pair of darkness d and face-check confidence f replaces the best
// pair so far (bestD, bestF): never when equal in both; always when at least
// as good in both; otherwise when the confidence gain buys the darkness loss
// (18 points for 128, 26 for 256, ... 76 for 896).
bool PairReplacesBest(int32_t d, int32_t f, int32_t bestD, int32_t bestF);

}  // namespace Calder
