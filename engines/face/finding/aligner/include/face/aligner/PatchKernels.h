#pragma once
// Kernels of the landmark aligner over its 96 x 96 patch: the 256-12-4-1
// patch network, the polar sampler that feeds it and the 13 x 13 correlation
// of the prior. Each in a portable form (level 0) and vector forms chosen by
// the kernel level; all forms agree on the spans, windows and networks the
// aligner uses. Stateless and reentrant.
#include <cstdint>

#include "face/cascades/LandmarkNetworks.h"

namespace Calder {

inline constexpr int32_t kPatchMapSide = 96;
inline constexpr int32_t kDescriptorSamples = 256;  // 16 angles x 16 radii, angle-major
inline constexpr int32_t kKernelSide = 13;
inline constexpr int32_t kKernelStride = 16;  // padded kernel row, entries 13..15 unread

// Q10 output -1024..1024. Sums wrap at 32 bits; layer-2 entries 12..15 are
// never read. Level 4: SSSE3/SSE4.1 form, 2: SSE2 form, else portable.
int32_t EvaluatePatchNet(const PatchNet& net, const int16_t* input, int32_t level);

// Writes image[96 y + x] - 1024 for 16 angles (half-degree steps over
// start..end) x 16 radii (1/128 pixel), positions clamped to 0..95. A span
// that is not positive samples nothing (portable) or at most 16 angles from
// the first (level 4); never more than 256 samples.
void SamplePolarPatch(int32_t centreX, int32_t centreY, int32_t endAngle, int32_t startAngle, const int32_t* radii,
                      int16_t* output, const int16_t* image, int32_t level);

// Sum of (window[96 i + j] * kernel[16 i + j]) >> 10 over the 13 x 13 window,
// each product floored on its own. Reads only the 13 x 13 window.
int32_t Correlate13x13(const int16_t* window, const int32_t* paddedKernel, int32_t level);

}  // namespace Calder
