// Upright finger crops of a crop set's boxes: the plain sampler and the
// hand-over to the rotating / masked cropper.
#include <algorithm>
#include <cmath>

#include "slapsegm/FingerCrop.h"
#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

namespace {

// Converting a float to int is undefined outside the int range, so coordinates and sides are held
// well below 2^31 first.
constexpr float kCoordinateLimit = 1.0e9f;
constexpr float kSideLimit = float(1 << 30);

float edgeLength(std::int64_t dxA, std::int64_t dyA) {
  return std::sqrt(float(dxA) * float(dxA) + float(dyA) * float(dyA));
}

int truncSide(float vA) { return int(std::clamp(vA, 0.0f, kSideLimit)); }

int pixel(const std::uint8_t* srcA, int widthA, int xA, int yA) {
  return srcA[std::int64_t(yA) * widthA + xA];
}

}  // namespace

// Corners 0 and 1 form the top edge, 2 and 3 the bottom. Widths of 300 and 340 pass, 300 and 350
// do not. The 64-bit differences cannot overflow.
bool IsPlausibleBox(const CropBox& b) {
  const std::int64_t top = std::int64_t(b.x1) - b.x0, left = std::int64_t(b.y2) - b.y0;
  const std::int64_t bottom = std::int64_t(b.x3) - b.x2, right = std::int64_t(b.y3) - b.y1;
  return top > 0 && left > 0 && std::llabs(bottom - top) < 50 && std::llabs(right - left) < 50;
}

int TopEdgeLength(const CropBox& b) {
  return truncSide(edgeLength(std::int64_t(b.x1) - b.x0, std::int64_t(b.y1) - b.y0));
}

int LeftEdgeLength(const CropBox& b) {
  return truncSide(edgeLength(std::int64_t(b.x2) - b.x0, std::int64_t(b.y2) - b.y0));
}

// A sum of truncated cubes that is zero from 2 outwards on either side. It is 4/6 at 0 and 1/6 at
// -1 and 1, so even a sample exactly on a pixel mixes in its neighbours.
float CubicBSpline(float xA) {
  auto cube = [](float u) { return u > 0.0f ? u * u * u : 0.0f; };
  return (cube(xA + 2.0f) - 4.0f * cube(xA + 1.0f) + 6.0f * cube(xA) - 4.0f * cube(xA - 1.0f)) * 0.16666667f;
}

void SampleRotated(const std::uint8_t* srcA, int widthA, int heightA, std::uint8_t* dstA, int dstWidthA,
                   int dstHeightA, float x0A, float y0A, float ratioA, float angleA, std::uint8_t fillA) {
  const float cr = std::cos(angleA) * ratioA, sr = std::sin(angleA) * ratioA;
  const bool bilinear = ratioA >= 0.5f && ratioA <= 2.0f;
  const int margin = bilinear ? 2 : 3, far = bilinear ? 3 : 4;
  for (int i = 0; i < dstHeightA; ++i) {
    float x = x0A - sr * float(i), y = y0A + cr * float(i);
    std::uint8_t* out = dstA + std::int64_t(i) * dstWidthA;
    for (int j = 0; j < dstWidthA; ++j, x += cr, y += sr) {
      // The fill goes in first, so the two continues below leave it for positions that are out of
      // range, NaN or too near the edge.
      out[j] = fillA;
      if (!(std::fabs(x) < kCoordinateLimit && std::fabs(y) < kCoordinateLimit)) continue;
      const int X = int(x), Y = int(y);
      if (X - margin < 0 || X + far >= widthA || Y - margin < 0 || Y + far >= heightA) continue;
      const float dx = x - float(X), dy = y - float(Y);
      float v = 0.0f;
      if (bilinear) {
        v = dy * ((1.0f - dx) * float(pixel(srcA, widthA, X, Y + 1)) + dx * float(pixel(srcA, widthA, X + 1, Y + 1))) +
            (1.0f - dy) * (dx * float(pixel(srcA, widthA, X + 1, Y)) + (1.0f - dx) * float(pixel(srcA, widthA, X, Y)));
      } else {
        for (int k = -1; k <= 2; ++k) {
          const float wk = CubicBSpline(float(k) - dy);
          for (int l = -1; l <= 2; ++l)
            v += wk * CubicBSpline(dx - float(l)) * float(pixel(srcA, widthA, X + l, Y + k));
        }
      }
      out[j] = std::uint8_t(std::clamp(int(v), 0, 255));
    }
  }
}

void initCropSet(CropSet& setA) {
  setA = CropSet{};
  setA.fill = 255;
  setA.set.targetPpi = setA.set.sourcePpi = 500.0f;
}

// Boxes that fail a test are skipped and keep their sizes; the return value is 0 in either case.
int CropFingersPlain(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA, CropSet& setA) {
  ::FingerCropSet& set = setA.set;
  set.sourcePpi = ppiA;
  if (pixelsA == nullptr || widthA <= 0 || heightA <= 0 || !(ppiA > 0.0f)) return 0;
  for (int e = 0; e < 4; ++e) {
    const CropBox& b = set.boxes[e];
    if (!IsPlausibleBox(b) || set.buffers[e] == nullptr || set.widths[e] <= 0 || set.heights[e] <= 0) continue;
    const float ratio = set.sourcePpi / set.targetPpi;
    // A target of 0 ppi makes the ratio infinite, and the box is skipped.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) continue;
    int h = truncSide(float(LeftEdgeLength(b)) / ratio + 0.5f) & ~1;
    int w = truncSide(float(TopEdgeLength(b)) / ratio + 0.5f) & ~1;
    // Sides are cut to the slot's only when the area does not fit. The ratio stays, so the crop
    // loses its right or bottom part and is not shrunk: 400 x 600 in a 300 x 500 slot becomes 300
    // x 500.
    if (std::int64_t(w) * h > std::int64_t(set.widths[e]) * set.heights[e]) {
      w = std::min(w, set.widths[e]);
      h = std::min(h, set.heights[e]);
    }
    // Sampling starts at corner 0 and follows the tilted top edge, which brings the finger
    // upright.
    const float angle = std::atan2(float(std::int64_t(b.y1) - b.y0 + 1), float(std::int64_t(b.x1) - b.x0 + 1));
    SampleRotated(pixelsA, widthA, heightA, set.buffers[e], w, h, float(b.x0), float(b.y0), ratio, angle,
                  std::uint8_t(setA.fill));
    // The slot's capacity is replaced by the crop's size, so the sizes must be set again before
    // the buffer is reused for a larger crop.
    set.heights[e] = h;
    set.widths[e] = w;
  }
  return 0;
}

// Copies the boxes into the other cropper's record but shares the pixel buffers, so the crops land
// directly in the caller's memory. The sizes are copied back at the end; a slot that cropFingers
// skips returns its old ones.
int CropFingersAlternative(CropSet& setA, const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA,
                           bool rotatingA) {
  Nuvx::FingerCropSet record;
  initFingerCropSet(record);
  const ::FingerCropSet& set = setA.set;
  record.positionCode = set.cropOption;
  record.outputPpi = set.targetPpi;
  record.inputPpi = set.sourcePpi;
  for (int e = 0; e < 4; ++e) {
    const CropBox& b = set.boxes[e];
    FingerQuad& q = record.slots[e];
    const int xs[4] = {b.x0, b.x1, b.x2, b.x3}, ys[4] = {b.y0, b.y1, b.y2, b.y3};
    std::copy(xs, xs + 4, q.x);
    std::copy(ys, ys + 4, q.y);
    q.angle = b.angle;
    record.buffers[e] = set.buffers[e];
    record.widths[e] = set.widths[e];
    record.heights[e] = set.heights[e];
  }
  const int code = cropFingers(pixelsA, widthA, heightA, ppiA, record, rotatingA ? 1 : 0);
  if (code != 0) return code;
  for (int e = 0; e < 4; ++e) {
    setA.set.widths[e] = record.widths[e];
    setA.set.heights[e] = record.heights[e];
  }
  return 0;
}

}  // namespace Nuvx::Slap
