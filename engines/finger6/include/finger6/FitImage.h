// Fitting a grey image to the size the extractor takes: a side at or above
// the limit (1024 pixels at 500 ppi) is cut to it, around the centroid of
// the image's darkness. Stateless.
#pragma once

#include <cstdint>
#include <vector>

namespace finger6 {

struct FittedImage {
  std::vector<std::uint8_t> pixels;  // width x height, unpadded rows
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t cropX = 0;  // where the window starts in the source image
  std::int32_t cropY = 0;
};

// REQUIRES: pixels holds width x height bytes, width and height at least 1.
// mode 1 limits to (ppi / 500) x 1024 pixels, any other mode to x 3000.
// 0, or -1 when the fitted image cannot be allocated.
std::int32_t FitImageSize(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t ppi,
                          std::int32_t mode, FittedImage& out);

}  // namespace finger6
