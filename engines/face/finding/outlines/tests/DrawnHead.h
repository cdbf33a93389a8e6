#pragma once
// A drawn head for the outline searches: a bright region inside template 1
// of the standard head outlines on a darker, noisy background.
#include <cstdint>
#include <vector>

namespace Calder {

// The outline's reference point sits at (cx, cy); `pixelsPerNorm` input
// pixels make one template norm (scale / 1024 x reduction factor).
std::vector<uint8_t> HeadImage(int32_t w, int32_t h, double cx, double cy, double pixelsPerNorm, uint32_t seed);

// Paints the inside of the same outline into `img` (170 with noise of 20),
// leaving the pixels outside as they are.
void DrawHead(std::vector<uint8_t>& img, int32_t w, int32_t h, double cx, double cy, double pixelsPerNorm,
              uint32_t seed);

}  // namespace Calder
