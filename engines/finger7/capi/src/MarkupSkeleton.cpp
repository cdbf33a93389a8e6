/*
 * Turns a skeleton image, where 0 is ridge, into a thickened drawing scaled by 500 over the markup
 * resolution. RidgeMapSkeleton produces that polarity from a byte map, and RenderMarkupSkeleton
 * samples, then thickens. A failed render leaves the caller's output untouched.
 */
#include "finger7/MarkupSkeleton.h"

#include <algorithm>
#include <cmath>

namespace finger7 {

int RenderMarkupSkeleton(const GreyImage& skeleton, int markupResolution, RenderedSkeleton& out) {
  if (markupResolution <= 0) return -4;
  const double c = markupResolution / 500.0;
  const int w = std::min(skeleton.width, kMaxRenderedSource), h = std::min(skeleton.height, kMaxRenderedSource);
  const double outWidth = std::floor(std::max(w, 0) / c), outHeight = std::floor(std::max(h, 0) / c);
  // Compared as doubles, before the casts to int, so a tiny resolution cannot overflow them.
  if (outWidth * outHeight > double(kMaxSkeletonBytes)) return -2;
  RenderedSkeleton r;
  r.image.width = int(outWidth), r.image.height = int(outHeight);
  r.image.pixels.assign(std::size_t(r.image.width) * std::size_t(r.image.height), kRenderedBackground);
  // Outside the source counts as background.
  const auto ridgeFree = [&](int x, int y) {
    return x >= skeleton.width || y >= skeleton.height || skeleton.pixels[std::size_t(y) * skeleton.width + x] != 0;
  };
  for (int j = 0; j < r.image.height; ++j)
    for (int i = 0; i < r.image.width; ++i) {
      const int x = int(std::floor(c * i)), y = int(std::floor(c * j));
      // Testing a 2x2 block keeps one-pixel lines when shrinking: at resolution 1000, c is 2 and
      // output pixel 3 covers source columns 6 and 7.
      if (ridgeFree(x, y) && ridgeFree(x + 1, y) && ridgeFree(x, y + 1) && ridgeFree(x + 1, y + 1)) continue;
      r.image.pixels[std::size_t(j) * r.image.width + i] = kRenderedRidge;
      // Counts sampled ridge pixels only; the thickening below adds none.
      ++r.ridgePixels;
    }
  // Thickening reads this copy, otherwise each new ridge pixel would spread further.
  const std::vector<std::uint8_t> sampled = r.image.pixels;
  const std::size_t stride = std::size_t(r.image.width);
  // Border pixels keep their sampled value, so all nine neighbours exist.
  for (int y = 1; y + 1 < r.image.height; ++y)
    for (int x = 1; x + 1 < r.image.width; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = sampled[std::size_t(y + dy) * stride + std::size_t(x + dx)] == kRenderedRidge;
      if (near) r.image.pixels[std::size_t(y) * stride + std::size_t(x)] = kRenderedRidge;
    }
  out = std::move(r);
  return 0;
}

GreyImage RidgeMapSkeleton(const std::uint8_t* map, int width, int height) {
  GreyImage image{width, height, {}};
  image.pixels.resize(std::size_t(width) * std::size_t(height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = map[i] == 0x80 || map[i] == 0xFF ? 255 : 0;
  return image;
}

}  // namespace finger7
