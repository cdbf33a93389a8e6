/*
 * Prepares 8-bit grey images: flips rows, resamples, cuts windows and finds where the content
 * lies. FindForegroundBox reduces the picture to a ContrastMap of 4 by 4 pixel blocks, thresholds
 * it and asks ExtentOf for the marked span along rows and then columns. PrepareCrop works apart
 * from that: it derives a frame from the resolution and lets CropAroundCentroid place it over the
 * dark mass. The functions share no state. Row layout differs between them: ResampleBilinear reads
 * rows padded to 4 bytes, while ContrastMap and CropAroundCentroid read rows packed at the image
 * width.
 */
#include "finger7/ImagePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace finger7 {

namespace {

constexpr std::int32_t kSmallFrame = 800, kLargeFrame = 3000;
constexpr std::int32_t kCropSideMargin = 80, kCropTopMargin = 80, kCropBottomMargin = 150;
constexpr std::uint8_t kCropFill = 220;
constexpr std::int32_t kContrastFloor = 10;
// A window of 10 blocks passes only with more than 7 marks, so it may hold at most two gaps.
constexpr std::int32_t kRunLength = 10, kRunMarks = 7;
constexpr std::int32_t kBoxMargin = 5;

// Rounds up to a multiple of 4: 101 gives 104, and 104 stays 104.
std::int32_t Stride(std::int32_t width) { return (width + 3) & ~3; }

// Left and right block of the marked runs of one line; narrow when they
// span fewer than 10 blocks.
struct LineExtent {
  std::int32_t first, last;
  bool narrow;
};

// Slides a 10-block window in from each end and stops at the first dense one. With blocks 2 to 37
// of 40 marked, the window at 0 holds 8 marks and gives first = 0 + 10 - 8 = 2; the window at 30
// also holds 8 and gives last = 30 + 8 - 1 = 37. If no window passes, or the line has fewer than
// 10 blocks, first and last both stay at m - 1 and the extent is narrow.
LineExtent ExtentOf(const std::vector<std::uint8_t>& marks) {
  const auto m = static_cast<std::int32_t>(marks.size());
  std::int32_t first = m - 1;
  auto count = [&](std::int32_t p) {
    std::int32_t n = 0;
    for (std::int32_t k = p; k < p + kRunLength; ++k) n += marks[static_cast<std::size_t>(k)];
    return n;
  };
  for (std::int32_t p = 0; p + kRunLength <= m; ++p)
    if (const std::int32_t n = count(p); n > kRunMarks) {
      // The gaps are taken to lie ahead of the marks, so the edge moves inward by the number of
      // gaps.
      first = p + kRunLength - n;
      break;
    }
  std::int32_t last = first;
  for (std::int32_t p = m - kRunLength; p >= 0; --p)
    if (const std::int32_t n = count(p); n > kRunMarks) {
      last = p + n - 1;
      break;
    }
  return {first, last, last - first < kRunLength};
}

}  // namespace

// The two buffers must not overlap: rows are copied with memcpy, and an in-place flip would
// overwrite rows still to be read.
void FlipRows(std::int32_t rows, std::int32_t rowLength, const std::uint8_t* source, std::uint8_t* destination) {
  for (std::int32_t i = 0; i < rows; ++i)
    std::memcpy(destination + std::size_t(i) * rowLength, source + std::size_t(rows - 1 - i) * rowLength,
                static_cast<std::size_t>(rowLength));
}

// The width is cut down to a multiple of 4, the height is not: 101 by 101 at factor 0.5 gives 48
// by 50.
ResampledSize ResampledSizeOf(std::int32_t width, std::int32_t height, float xFactor, float yFactor) {
  const auto w = static_cast<std::int32_t>(xFactor * static_cast<float>(width));
  const auto h = static_cast<std::int32_t>(yFactor * static_cast<float>(height));
  return {std::max(0, w) & ~3, std::max(0, h)};
}

bool ResampleBilinear(std::int32_t height, std::int32_t width, const std::uint8_t* source, float xFactor,
                      float yFactor, std::vector<std::uint8_t>& out, ResampledSize& size) {
  // The base column and row are taken at most width - 2 and height - 2.
  if (width < 2 || height < 2 || !(xFactor > 0.0f) || !(yFactor > 0.0f)) return false;
  // The output rows need no padding because this width is already a multiple of 4; the source rows
  // do, hence the separate stride below.
  size = ResampledSizeOf(width, height, xFactor, yFactor);
  const std::int32_t stride = Stride(width);
  out.assign(std::size_t(size.width) * size.height, 0);
  for (std::int32_t i = 0; i < size.height; ++i) {
    const float sy = static_cast<float>(i) / yFactor;
    // Capping the base row at height - 2 keeps r1 inside the source. When enlarging, fy can then
    // pass 1 near the bottom edge, and the same holds for fx at the right edge; the clamp on the
    // result keeps such values within a byte.
    const std::int32_t h = std::min(static_cast<std::int32_t>(std::floor(sy)), height - 2);
    const float fy = sy - static_cast<float>(h);
    const std::uint8_t* r0 = source + std::size_t(h) * stride;
    const std::uint8_t* r1 = r0 + stride;
    std::uint8_t* o = out.data() + std::size_t(i) * size.width;
    for (std::int32_t j = 0; j + 1 < size.width; ++j) {
      const float sx = static_cast<float>(j) / xFactor;
      const std::int32_t k = std::min(static_cast<std::int32_t>(std::floor(sx)), width - 2);
      const float fx = sx - static_cast<float>(k);
      const float v = r0[k] * (1 - fx) * (1 - fy) + r0[k + 1] * fx * (1 - fy) + r1[k] * (1 - fx) * fy +
                      r1[k + 1] * fx * fy;
      o[j] = v >= 255.0f ? 255 : static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    }
    // The last column takes the source's last pixel of the base row without blending, which is why
    // the loop above stops one short.
    if (size.width > 0) o[size.width - 1] = r0[width - 1];
  }
  return true;
}

// Refuses a window that leaves the source or whose width is not a multiple of 4, and writes
// nothing in that case. The output is packed at windowWidth, so out needs windowRows * windowWidth
// bytes.
bool CopyImageWindow(std::int32_t firstRow, std::int32_t windowStart, std::int32_t sourceStride,
                     std::int32_t sourceRows, std::int32_t windowWidth, std::int32_t windowRows,
                     const std::uint8_t* source, std::uint8_t* out) {
  if (firstRow < 0 || windowStart < 0 || windowRows < 0 || windowWidth < 0) return false;
  if (firstRow + windowRows > sourceRows || windowWidth % 4 != 0) return false;
  if (windowStart + windowWidth > sourceStride) return false;
  for (std::int32_t r = 0; r < windowRows; ++r)
    std::memcpy(out + std::size_t(r) * windowWidth, source + std::size_t(firstRow + r) * sourceStride + windowStart,
                static_cast<std::size_t>(windowWidth));
  return true;
}

// Gives one value per 4 by 4 block, the spread between the brightest and darkest sample around the
// block's corner. Leftover pixels at the right and bottom edges form no block, and an image under
// 4 pixels in either direction yields an empty map or empty rows.
std::vector<std::vector<std::int32_t>> ContrastMap(std::int32_t rows, std::int32_t width, const std::uint8_t* pixels) {
  const std::int32_t bands = std::max(0, rows / 4), steps = std::max(0, width / 4);
  std::vector<std::vector<std::int32_t>> map(static_cast<std::size_t>(bands), std::vector<std::int32_t>(std::size_t(steps)));
  for (std::int32_t b = 0; b < bands; ++b) {
    const std::int32_t y = 4 * b;
    auto& row = map[static_cast<std::size_t>(b)];
    for (std::int32_t s = 0; s < steps; ++s) {
      const std::int32_t x = 4 * s;
      // Samples beyond the image are skipped, but the corner itself is sampled by both passes, so
      // high and low are set before the subtraction.
      std::int32_t high = -1, low = 256;
      auto sample = [&](std::int32_t sx, std::int32_t sy) {
        if (sx < 0 || sy < 0 || sx >= width || sy >= rows) return;
        const std::int32_t v = pixels[std::size_t(sy) * width + sx];
        high = std::max(high, v);
        low = std::min(low, v);
      };
      for (std::int32_t dx = -12; dx <= 9; dx += 3) sample(x + dx, y);
      for (std::int32_t dy = -10; dy <= 10; dy += 2) sample(x, y + dy);
      row[static_cast<std::size_t>(s)] = high - low;
    }
    if (steps < 5) continue;
    // The weights 1, 2, 4, 2, 1 add up to 10. Smoothing writes to a copy so that each sum reads
    // unsmoothed neighbours.
    std::vector<std::int32_t> smooth(row);
    for (std::int32_t k = 2; k <= steps - 3; ++k) {
      const auto at = [&](std::int32_t i) { return row[static_cast<std::size_t>(i)]; };
      smooth[std::size_t(k)] = (at(k - 2) + 2 * at(k - 1) + 4 * at(k) + 2 * at(k + 1) + at(k + 2)) / 10;
    }
    // The two blocks at each end lack a full neighbourhood and take the nearest smoothed value.
    // With fewer than 5 blocks none exists, so such rows stay raw.
    smooth[0] = smooth[1] = smooth[2];
    smooth[std::size_t(steps - 2)] = smooth[std::size_t(steps - 1)] = smooth[std::size_t(steps - 3)];
    row = std::move(smooth);
  }
  return map;
}

// False means unusable input. A picture without enough contrast or without a wide run returns true
// with the box left at its defaults, so callers must check the box as well.
bool FindForegroundBox(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, ForegroundBox& box) {
  box = {};
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  std::vector<std::vector<std::int32_t>> map = ContrastMap(height, width, pixels);
  if (map.empty() || map[0].empty()) return true;
  std::int64_t sum = 0, count = 0;
  for (const auto& row : map)
    for (const std::int32_t v : row)
      if (v > kContrastFloor) sum += v, ++count;
  // The mean covers only blocks above the floor, so flat background does not pull it down. It
  // fails the next test only when no block passed.
  const auto mean = static_cast<std::int32_t>(count == 0 ? 0 : sum / count);
  if (mean <= kContrastFloor) return true;
  std::int32_t smallest = INT32_MAX;
  for (auto& row : map)
    for (std::int32_t& v : row) smallest = std::min(smallest, v -= mean);
  // The smallest value is zero or below once the mean is taken off. With mean 60 and a flattest
  // block of 0, smallest is -60 and the threshold -42, so blocks with contrast 18 or more are
  // marked.
  const std::int32_t threshold = 7 * smallest / 10;
  const std::size_t bands = map.size(), steps = map[0].size();
  std::vector<std::vector<std::uint8_t>> marks(bands, std::vector<std::uint8_t>(steps));
  for (std::size_t b = 0; b < bands; ++b)
    for (std::size_t s = 0; s < steps; ++s) marks[b][s] = map[b][s] >= threshold ? 1 : 0;
  std::int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  for (const auto& row : marks)
    if (const LineExtent e = ExtentOf(row); !e.narrow) left = std::min(left, e.first), right = std::max(right, e.last);
  for (std::size_t s = 0; s < steps; ++s) {
    std::vector<std::uint8_t> column(bands);
    for (std::size_t b = 0; b < bands; ++b) column[b] = marks[b][s];
    if (const LineExtent e = ExtentOf(column); !e.narrow) top = std::min(top, e.first), bottom = std::max(bottom, e.last);
  }
  // No wide row or column: no box.
  if (right < 0 || bottom < 0) return true;
  // Blocks become pixels here, with 5 blocks of margin. A left block of 12 gives (12 - 5) * 4 =
  // 28, and a right block of 60 gives 260, both held within the image.
  top = std::max(top - kBoxMargin, 0) * 4;
  bottom = std::min((bottom + kBoxMargin) * 4, height);
  left = std::max(left - kBoxMargin, 0) * 4;
  right = std::min(right * 4 + 20, width);
  top = std::min(top, bottom);
  left = std::min(left, right);
  box.left = left;
  // Trimming to a multiple of 4 moves the right and bottom edges inward, never outward past the
  // image.
  box.right = left + ((right - left) & ~3);
  box.top = top;
  box.bottom = top + ((bottom - top) & ~3);
  return true;
}

void CropAroundCentroid(const std::uint8_t* source, std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::uint8_t* destination, std::int32_t destinationWidth, std::int32_t destinationHeight,
                        const CropMargins& margins, std::int32_t& xOffset, std::int32_t& yOffset) {
  // Dark pixels weigh most, as the weight is 255 minus the pixel. The margins are left out of the
  // sums only; the copied area may still include them.
  float total = 0.0f, sumX = 0.0f, sumY = 0.0f;
  for (std::int32_t y = margins.top; y < sourceHeight - margins.bottom; ++y)
    for (std::int32_t x = margins.left; x < sourceWidth - margins.right; ++x) {
      const auto w = static_cast<float>(255 - source[std::size_t(y) * sourceWidth + x]);
      total += w;
      sumX += w * static_cast<float>(x);
      sumY += w * static_cast<float>(y);
    }
  // An entirely white area has no weight; dividing by 1 then puts the centre at 0 and the crop at
  // the top left.
  total = std::max(total, 1.0f);
  auto offset = [&](float centre, std::int32_t sourceSize, std::int32_t destinationSize) {
    if (destinationSize >= sourceSize) return 0;
    // For a source of 1000, a frame of 800 and a centre of 620, 620 - 400 = 220 is clamped to 200,
    // the last start that still fills the frame.
    const std::int32_t o = static_cast<std::int32_t>(std::lround(centre)) - destinationSize / 2;
    return std::clamp(o, 0, sourceSize - destinationSize);
  };
  xOffset = offset(sumX / total, sourceWidth, destinationWidth);
  yOffset = offset(sumY / total, sourceHeight, destinationHeight);
  const std::int32_t copyWidth = std::min(destinationWidth, sourceWidth);
  const std::int32_t copyHeight = std::min(destinationHeight, sourceHeight);
  // The fill shows only where the source does not cover the frame.
  if (copyWidth < destinationWidth || copyHeight < destinationHeight)
    std::memset(destination, kCropFill, std::size_t(destinationWidth) * destinationHeight);
  const std::int32_t dx = (destinationWidth - copyWidth) / 2, dy = (destinationHeight - copyHeight) / 2;
  for (std::int32_t r = 0; r < copyHeight; ++r)
    std::memcpy(destination + std::size_t(dy + r) * destinationWidth + dx,
                source + std::size_t(yOffset + r) * sourceWidth + xOffset, static_cast<std::size_t>(copyWidth));
}

// Result 1 means the image is below the frame both ways and crop.pixels stays empty, 0 means the
// crop was made, and -1 means its buffer could not be allocated.
CropResult PrepareCrop(bool smallFrame, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::int32_t resolution) {
  CropResult crop;
  // The frame grows with resolution: the small one is 800 pixels at 500 and 1600 at 1000.
  const auto frame = static_cast<std::int32_t>(static_cast<double>(resolution) / 500.0 *
                                               (smallFrame ? kSmallFrame : kLargeFrame));
  crop.width = std::min(width, frame);
  if (height < frame && width < frame) {
    crop.result = 1;
    crop.width = width;
    crop.height = height;
    return crop;
  }
  crop.height = height < frame ? height : frame;
  CropMargins margins;
  // Only an axis that is really cut gets margins. At resolution 500 with the small frame, a 1000
  // by 700 image becomes 800 by 700, ignores 80 pixels at each side and uses its full height for
  // the centroid.
  if (width > crop.width) margins.left = margins.right = kCropSideMargin;
  if (height > crop.height) margins.top = kCropTopMargin, margins.bottom = kCropBottomMargin;
  try {
    crop.pixels.assign(std::size_t(crop.width) * crop.height, 0);
  } catch (const std::bad_alloc&) {
    crop.result = -1;
    return crop;
  }
  CropAroundCentroid(pixels, width, height, crop.pixels.data(), crop.width, crop.height, margins, crop.xOffset,
                     crop.yOffset);
  crop.result = 0;
  return crop;
}

}  // namespace finger7
