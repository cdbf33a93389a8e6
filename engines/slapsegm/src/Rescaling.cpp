/*
 * Resizes images in three ways: repeated halving that keeps the smallest of four pixels, bilinear
 * blending into bytes, and lookup of single float pixels. Output sizes come from the source's
 * working rectangle, cut to whole pixels, and a size below one pixel leaves the destination
 * without a buffer. The two functions driven by factors walk the output and map each position back
 * through the inverse factor; they don't read the factors' z.
 */
#include "slapsegm/Rescaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "WorkingRect.h"

namespace Nuvx {

namespace {

// trunc(factor x side) as a size; 0 for a factor not above 0 or a side
// above 16,384.
int scaledSize(float factorA, int sideA) {
  const double size = double(factorA) * double(sideA);
  // Written as a negated comparison so that NaN gives 0 too. A factor of 0.5 on a side of 101
  // makes 50.5, hence 50.
  if (!(size >= 1.0) || size > 16384.0) return 0;
  return int(size);
}

// One halving: output (x, y) is the smallest of source (2x .. 2x + 1, 2y .. 2y + 1), clamped.
void halveByMinimum(ImageT<uchar>& sourceA, ImageT<uchar>& targetA) {
  const auto r = slap_detail::workingRect(sourceA);
  // An odd last column or row is dropped: 5 pixels make 2.
  const int w = int(0.5f * float(r.x1 - r.x0 + 1)), h = int(0.5f * float(r.y1 - r.y0 + 1));
  if (w < 1 || h < 1) {
    targetA.freeBuffer();
    return;
  }
  targetA.freeBuffer();
  targetA.create(w, h);
  const int sw = sourceA.width(), sh = sourceA.height();
  for (int y = 0; y < h; ++y) {
    const uchar* top = sourceA.pixelAddress(0, std::min(2 * y, sh - 1));
    const uchar* bottom = sourceA.pixelAddress(0, std::min(2 * y + 1, sh - 1));
    uchar* out = targetA.pixelAddress(0, y);
    for (int x = 0; x < w; ++x) {
      const int a = std::min(2 * x, sw - 1), b = std::min(2 * x + 1, sw - 1);
      // Taking the minimum keeps thin dark detail that averaging would fade: 10 among three pixels
      // of 200 stays 10.
      out[x] = std::min({top[a], top[b], bottom[a], bottom[b]});
    }
  }
}

}  // namespace

void pyramidReduce(int halvingsA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA) {
  const int shortSide = std::min(sourceA.width(), sourceA.height());
  // The number of halvings the short side can take before it falls below one pixel: 100 gives 6
  // (50, 25, 12, 6, 3, 1). A short side of 1 gives 0, and the destination ends up empty.
  const int levels = sourceA.data() == nullptr || shortSide < 1 ? -1 : int(std::floor(std::log2(double(shortSide))));
  // A request of zero or fewer halvings counts as one.
  int n = halvingsA <= 0 ? 1 : halvingsA;
  n = std::min(n, levels);
  ImageT<uchar> work;
  if (n >= 1) {
    sourceA.copyTo(work);
    if (!work.roiInForce()) work.resetRoi();
    for (int i = 0; i < n && work.data() != nullptr; ++i) {
      ImageT<uchar> next;
      halveByMinimum(work, next);
      work.takeOver(next);
    }
  }
  if (work.data() == nullptr) {
    destinationA.freeBuffer();
    return;
  }
  // The destination is first written here, after all reading is done.
  work.copyTo(destinationA);
}

void rescaleBilinear(ImageT<uchar>& destinationA, ImageT<float>& sourceA, Coord3D<float>& factorsA) {
  const auto r = slap_detail::workingRect(sourceA);
  const int rw = r.x1 - r.x0 + 1, rh = r.y1 - r.y0 + 1;
  const int w = scaledSize(factorsA.x, rw), h = scaledSize(factorsA.y, rh);
  if (!(factorsA.x > 0.0f) && rw > 0) factorsA.x = float(w) / float(rw);
  if (!(factorsA.y > 0.0f) && rh > 0) factorsA.y = float(h) / float(rh);
  if (w < 1 || h < 1 || r.empty()) {
    destinationA.freeBuffer();
    return;
  }
  destinationA.reshape(w, h);
  destinationA.resetRoi();
  const float ix = 1.0f / factorsA.x, iy = 1.0f / factorsA.y;
  const int sw = sourceA.width(), sh = sourceA.height();
  auto at = [&](float xA, float yA) {
    // Clamping repeats the border pixels, as the right and lower neighbours of the last positions
    // lie outside the image. With width 4 and factor 2, output 7 maps to 3.5, and its right
    // neighbour 4 becomes 3.
    const int x = int(std::clamp(xA, 0.0f, float(sw - 1))), y = int(std::clamp(yA, 0.0f, float(sh - 1)));
    return *sourceA.pixelAddress(x, y);
  };
  for (int i = 0; i < h; ++i) {
    uchar* out = destinationA.pixelAddress(0, i);
    const float y = float(i) * iy;
    const float y0 = std::floor(y), fy = y - y0;
    for (int j = 0; j < w; ++j) {
      const float x = float(j) * ix;
      const float x0 = std::floor(x), fx = x - x0;
      const float tl = at(x0, y0), tr = at(x0 + 1.0f, y0), bl = at(x0, y0 + 1.0f), br = at(x0 + 1.0f, y0 + 1.0f);
      // Blends along x in both rows, then along y. With tl 10, tr 20, bl 30, br 40, fx 0.5 and fy
      // 0.25, it is 35 * 0.25 + 15 * 0.75 = 20.
      const float value = (br * fx + bl * (1.0f - fx)) * fy + (tl * (1.0f - fx) + tr * fx) * (1.0f - fy);
      // Low eight bits of the value truncated toward zero (NaN and values beyond int give 0).
      const double t = std::trunc(double(value));
      // Values outside 0 to 255 wrap instead of saturating: 300.7 gives 44 and -1 gives 255. The
      // range test comes first because converting a larger value to int is undefined.
      out[j] = std::isfinite(t) && std::fabs(t) < 2147483648.0 ? uchar(std::uint32_t(std::int32_t(t)) & 0xFF) : 0;
    }
  }
}

void rescaleNearest(ImageT<float>& destinationA, ImageT<float>& sourceA, const Coord3D<float>& factorsA) {
  const auto r = slap_detail::workingRect(sourceA);
  const int w = scaledSize(factorsA.x, r.x1 - r.x0 + 1), h = scaledSize(factorsA.y, r.y1 - r.y0 + 1);
  if (w < 1 || h < 1 || r.empty()) {
    destinationA.freeBuffer();
    return;
  }
  // The ROI with a 2-pixel replicated frame.
  const int pw = r.x1 - r.x0 + 5, ph = r.y1 - r.y0 + 5;
  std::vector<float> padded(static_cast<std::size_t>(pw) * std::size_t(ph));
  for (int y = 0; y < ph; ++y) {
    const float* row = sourceA.pixelAddress(0, std::clamp(r.y0 + y - 2, r.y0, r.y1));
    for (int x = 0; x < pw; ++x) padded[std::size_t(y) * std::size_t(pw) + std::size_t(x)] = row[std::clamp(r.x0 + x - 2, r.x0, r.x1)];
  }
  // The source pixels are already in the padded copy, so freeing this buffer loses nothing even if
  // both arguments are the same image.
  destinationA.freeBuffer();
  destinationA.create(w, h);
  destinationA.resetRoi();
  const float ix = 1.0f / factorsA.x, iy = 1.0f / factorsA.y;
  for (int i = 0; i < h; ++i) {
    const int sy = std::min(int(std::floor(float(i) * iy)) + 2, ph - 1);
    float* out = destinationA.pixelAddress(0, i);
    for (int j = 0; j < w; ++j) {
      // Rounds down, then adds 2 to step over the frame: with factor 2, output 5 maps to 2.5 and
      // takes the rectangle's column 2, at padded index 4.
      const int sx = std::min(int(std::floor(float(j) * ix)) + 2, pw - 1);
      out[j] = padded[std::size_t(sy) * std::size_t(pw) + std::size_t(sx)];
    }
  }
}

}  // namespace Nuvx
