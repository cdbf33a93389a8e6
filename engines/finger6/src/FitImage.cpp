/*
 * Crops an image whose sides reach a limit that grows with its resolution. FitImageSize works out
 * the limit and the target size and copies a small image unchanged; otherwise CropAroundCentroid
 * finds the centre of the dark pixels and copies a window around it. The window's origin is
 * returned so that positions can be related to the source.
 */
#include "finger6/FitImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "finger6/Dib.h"

namespace finger6 {
namespace {

struct Margins {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Window start on one axis: the centroid minus half the fitted side, held
// inside the source.
std::int32_t WindowStart(std::int64_t centre, std::int32_t fitted, std::int32_t source) {
  // With fitted 1024 and source 1200, centre 100 gives -412, held to 0, while centre 1000 gives
  // 488, pulled back to 176. The fitted side must not exceed the source, or the last step would go
  // negative.
  std::int64_t start = centre - fitted / 2;
  if (start < 0) start = 0;
  if (start + fitted > source) start = source - fitted;
  return std::int32_t(start);
}

void CropAroundCentroid(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, const Margins& m,
                        bool cutX, bool cutY, FittedImage& out) {
  std::uint64_t total = 0, sumX = 0, sumY = 0;  // 64 bits: no wrap on large images
  for (std::int32_t y = m.top; y < height - m.bottom; ++y) {
    const std::uint8_t* row = pixels + std::uint64_t(width) * std::uint64_t(y);
    for (std::int32_t x = m.left; x < width - m.right; ++x) {
      // Dark pixels weigh most: black counts 255 and white nothing, so a blank background does not
      // pull the centre.
      const std::uint64_t w = 255u - row[x];
      total += w;
      sumX += w * std::uint64_t(x);
      sumY += w * std::uint64_t(y);
    }
  }
  // An all-white area has a zero sum; dividing by 1 then puts the window at the origin.
  const double divisor = total < 1 ? 1.0 : double(total);
  const double cx = double(sumX) / divisor + 0.5;
  const double cy = double(sumY) / divisor + 0.5;
  out.cropX = cutX ? WindowStart(std::int64_t(cx), out.width, width) : 0;
  out.cropY = cutY ? WindowStart(std::int64_t(cy), out.height, height) : 0;

  std::fill(out.pixels.begin(), out.pixels.end(), kDibPadValue);
  const std::int32_t offsetX = out.width > width ? (out.width - width) / 2 : 0;
  const std::int32_t offsetY = out.height > height ? (out.height - height) / 2 : 0;
  const std::int32_t columns = std::min(out.width, width - out.cropX);
  const std::int32_t rows = std::min(out.height, height - out.cropY);
  for (std::int32_t y = 0; y < rows; ++y)
    std::memcpy(out.pixels.data() + std::uint64_t(out.width) * std::uint64_t(y + offsetY) + std::uint64_t(offsetX),
                pixels + std::uint64_t(width) * std::uint64_t(y + out.cropY) + std::uint64_t(out.cropX),
                std::size_t(columns));
}

}  // namespace

std::int32_t FitImageSize(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t ppi,
                          std::int32_t mode, FittedImage& out) {
  // Held to 32 bits: a huge resolution cuts nothing instead of overflowing.
  const double exactLimit = double(ppi) / 500.0 * (mode == 1 ? 1024.0 : 3000.0);
  // In mode 1, 500 ppi gives 1024 and 1000 ppi gives 2048.
  const std::int32_t limit = exactLimit >= 2147483647.0 ? 2147483647 : std::int32_t(exactLimit);
  Margins margins;
  out.width = width;
  out.height = height;
  // A side equal to the limit also counts as cut; its length stays the same and its window starts
  // at 0.
  const bool cutX = width >= limit;
  const bool cutY = height >= limit;
  if (cutX) {
    out.width = limit;
    // The margins only keep the borders out of the centroid; the copied window may still include
    // them.
    margins.left = margins.right = 80;
  }
  if (cutY) {
    out.height = limit;
    margins.top = 80;
    margins.bottom = 150;
  }
  try {
    out.pixels.assign(std::uint64_t(out.width) * std::uint64_t(out.height), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const std::length_error&) {
    return -1;
  }
  if (!cutX && !cutY) {
    std::memcpy(out.pixels.data(), pixels, out.pixels.size());
    out.cropX = out.cropY = 0;
    return 0;
  }
  CropAroundCentroid(pixels, width, height, margins, cutX, cutY, out);
  return 0;
}

}  // namespace finger6
