// Skeleton images around markup-guided extraction: an examiner's ridge
// skeleton rendered at 500 ppi as the extractor's input, and the extractor's
// ridge map as a skeleton image for field 9.372.
#pragma once

#include <cstdint>

#include "finger7/SkeletonRescale.h"

namespace finger7 {

inline constexpr std::uint8_t kRenderedBackground = 235, kRenderedRidge = 26;
// Widest and tallest part of a markup skeleton that is rendered.
inline constexpr int kMaxRenderedSource = 2047;

struct RenderedSkeleton {
  GreyImage image;
  int ridgePixels = 0;  // sampled ridge pixels, before widening
};

// Samples the skeleton (0 ridge) from markupResolution down or up to 500 ppi,
// ridges 26 on 235, widened by one pixel inside the border. Returns 0, -2 when
// the image would exceed kMaxSkeletonBytes, -4 for a resolution that is not
// positive (out untouched on failure).
int RenderMarkupSkeleton(const GreyImage& skeleton, int markupResolution, RenderedSkeleton& out);

// The ridge map (0x80 and 0xFF background) as 0 ridge / 255 background.
GreyImage RidgeMapSkeleton(const std::uint8_t* map, int width, int height);

}  // namespace finger7
