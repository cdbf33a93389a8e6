/*
 * Cuts up to four finger slots out of a slap image into buffers the caller supplies. cropFingers
 * sizes a slot's crop and either samples along its tilted top edge or crops its upright bounding
 * rectangle. On the upright path the output buffer first serves as a mask: bytes of 1 ask for a
 * sample and others stay as they are, so the mask must be written before cropFingerQuad and
 * resampleRotated run. A slot's widths and heights are its capacity on entry and the crop's size
 * afterwards.
 */
#include "slapsegm/FingerCrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging-toolkit/RotationScaling.h"

namespace Nuvx {

namespace {

// Crop sides beyond this are never made (they fit no slot anyway).
constexpr int maxCropSideC = 1 << 20;

// Truncated toward zero; a position outside the int range (or NaN) gives
// one outside every image.
int truncatedPosition(float positionA) {
  if (!(std::fabs(positionA) < 1.0e9f)) return -1000000000;
  return int(positionA);
}

std::int32_t halfUp(float valueA) {
  const float v = valueA + 0.5f;
  if (!(std::fabs(v) < 2.0e9f)) return 0;
  return std::int32_t(v);
}

// Corners 0, 1, 3, 2 of a slot: the polygon order.
FingerQuad polygonOrder(const FingerQuad& quadA) {
  // Slots hold two rows of corners, 0 1 above 2 3. Swapping the last two gives a walk round the
  // outline, which contains and isUsable need; boundingRect returns slot order.
  FingerQuad q = quadA;
  std::swap(q.x[2], q.x[3]);
  std::swap(q.y[2], q.y[3]);
  return q;
}

// W x H of a slot's crop fits its buffer.
bool fitsSlot(const FingerCropSet& setA, int iA, int widthA, int heightA) {
  if (widthA <= 0 || heightA <= 0) return false;
  // The area is compared, not the sides: a 300 x 400 crop fits a 400 x 300 slot.
  return std::int64_t(widthA) * heightA <= std::int64_t(setA.widths[iA]) * setA.heights[iA];
}

float bilinearSample(const std::uint8_t* pA, int widthA, int ixA, int iyA, float fxA, float fyA) {
  const auto p = [&](int xA, int yA) { return float(pA[std::int64_t(yA) * widthA + xA]); };
  return (p(ixA, iyA + 1) * (1.0f - fxA) + p(ixA + 1, iyA + 1) * fxA) * fyA +
         (p(ixA, iyA) * (1.0f - fxA) + p(ixA + 1, iyA) * fxA) * (1.0f - fyA);
}

// The B-spline sum over the 4 x 4 taps, started at 16 as the engine does,
// clamped to 0..255.
float cubicSample(const std::uint8_t* pA, int widthA, int ixA, int iyA, float fxA, float fyA) {
  float columnWeights[4];
  for (int k = -1; k <= 2; ++k) columnWeights[k + 1] = bsplineWeight(float(k) - fxA);
  float sum = 16.0f;
  for (int m = -1; m <= 2; ++m) {
    const float rowWeight = bsplineWeight(float(m) - fyA);
    const std::uint8_t* row = pA + std::int64_t(iyA + m) * widthA;
    for (int k = -1; k <= 2; ++k) sum += rowWeight * columnWeights[k + 1] * float(row[ixA + k]);
  }
  return std::clamp(sum, 0.0f, 255.0f);
}

}  // namespace

// Takes corners in outline order, where opposite sides run against each other: a top of 100 and a
// bottom of -97 add up to 3 and pass.
bool FingerQuad::isUsable() const {
  return x[1] - x[0] > 0 && y[3] - y[0] > 0 && std::abs((x[1] - x[0]) + (x[3] - x[2])) < 5 &&
         std::abs((y[3] - y[0]) + (y[1] - y[2])) < 5;
}

FingerQuad FingerQuad::boundingRect() const {
  const auto [xMin, xMax] = std::minmax_element(x, x + 4);
  const auto [yMin, yMax] = std::minmax_element(y, y + 4);
  FingerQuad r;
  r.x[0] = r.x[2] = *xMin;
  r.x[1] = r.x[3] = *xMax;
  r.y[0] = r.y[1] = *yMin;
  r.y[2] = r.y[3] = *yMax;
  return r;
}

// Shifts, then rotates, then scales, and the order matters: x = 110 with a shift of -100, no
// rotation and a scale of 0.5 gives 5.
void FingerQuad::transform(float dxA, float dyA, float scaleA, float angleA) {
  const float c = std::cos(angleA), s = std::sin(angleA);
  for (int k = 0; k < 4; ++k) {
    const float X = float(x[k]) + dxA, Y = float(y[k]) + dyA;
    x[k] = halfUp((c * X - s * Y) * scaleA);
    y[k] = halfUp((c * Y + s * X) * scaleA);
  }
}

// Counts the edges crossed to the right of the point; an odd count means inside. Comparing ya and
// yb in the same strict way counts a shared corner once and skips horizontal edges, so the
// division by yb - ya is not by 0.
bool FingerQuad::contains(float pxA, float pyA) const {
  bool inside = false;
  for (int a = 0, b = 3; a < 4; b = a++) {
    const float xa = float(x[a]), ya = float(y[a]), xb = float(x[b]), yb = float(y[b]);
    if ((ya > pyA) == (yb > pyA)) continue;
    const float crossing = xa + (pyA - ya) * (xb - xa) / (yb - ya);
    if (pxA < crossing) inside = !inside;
  }
  return inside;
}

bool FingerCropSet::isSlotUsable(int iA) const {
  if (iA < 0 || iA > 3) return false;
  return polygonOrder(slots[iA]).isUsable() && buffers[iA] != nullptr && widths[iA] > 0 && heights[iA] > 0;
}

FingerCropSet& initFingerCropSet(FingerCropSet& setA) {
  setA = FingerCropSet{};
  setA.fillValue = 255;
  setA.flag = 1;
  setA.outputPpi = 500.0f;
  setA.inputPpi = 500.0f;
  return setA;
}

// Rounds to the nearest pixel, then down to an even number: a length of 301 at scale 2 gives 151,
// then 150. A zero or NaN side gives 0.
int cropSide(int dxA, int dyA, float scaleA) {
  const double length = std::trunc(std::sqrt(double(dxA) * dxA + double(dyA) * dyA));
  const double side = std::trunc(float(length) / scaleA + 0.5f);
  if (!(side > 0.0)) return 0;
  if (side > double(maxCropSideC)) return maxCropSideC;
  return int(side) & ~1;
}

void resampleRotated(const std::uint8_t* pixelsA, int widthA, int heightA, std::uint8_t* outA, int outWidthA,
                     int outHeightA, float originXA, float originYA, float scaleA, float angleA) {
  // One output pixel to the right moves (cs, sn) in the source, one down moves (-sn, cs).
  const float cs = std::cos(angleA) * scaleA, sn = std::sin(angleA) * scaleA;
  const bool bilinear = scaleA >= 0.2f && scaleA <= 5.0f;
  const int lo = bilinear ? 2 : 3, hi = bilinear ? 3 : 4;
  for (int v = 0; v < outHeightA; ++v) {
    float xs = originXA - float(v) * sn, ys = originYA + float(v) * cs;
    std::uint8_t* row = outA + std::int64_t(v) * outWidthA;
    for (int u = 0; u < outWidthA; ++u, xs += cs, ys += sn) {
      if (row[u] != 1) continue;
      const int ix = truncatedPosition(xs), iy = truncatedPosition(ys);
      // The margin is wider than the samplers' reach, which is ix - 1 to ix + 2 at most. Nearer
      // the edge the pixel becomes 255.
      if (ix < lo || ix + hi >= widthA || iy < lo || iy + hi >= heightA) {
        row[u] = 255;
        continue;
      }
      const float fx = xs - float(ix), fy = ys - float(iy);
      const float value = bilinear ? bilinearSample(pixelsA, widthA, ix, iy, fx, fy)
                                   : cubicSample(pixelsA, widthA, ix, iy, fx, fy);
      row[u] = std::uint8_t(value);
    }
  }
}

int cropFingerQuad(const FingerQuad& quadA, float ppiA, float outputPpiA, const std::uint8_t* pixelsA, int widthA,
                   int heightA, std::uint8_t*& bufferA, int& cropWidthA, int& cropHeightA) {
  const float scale = ppiA / outputPpiA;
  const FingerQuad r = quadA.boundingRect();
  const int w = cropSide(r.x[1] - r.x[0], r.y[1] - r.y[0], scale);
  const int h = cropSide(r.x[2] - r.x[0], r.y[2] - r.y[0], scale);
  const std::int64_t bytes = std::int64_t(w) * h;
  // A buffer that is large enough is kept with the mask in it. A new one is filled with 1, so the
  // whole crop is sampled; the old one is freed with delete[] and so must come from new[].
  if (bufferA == nullptr || std::int64_t(cropWidthA) * cropHeightA < bytes) {
    delete[] bufferA;
    bufferA = new std::uint8_t[std::size_t(std::max<std::int64_t>(bytes, 1))];
    std::memset(bufferA, 1, std::size_t(bytes));
  }
  resampleRotated(pixelsA, widthA, heightA, bufferA, w, h, float(r.x[0]), float(r.y[0]), scale, 0.0f);
  cropWidthA = w;
  cropHeightA = h;
  return 0;
}

int cropFingers(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA, FingerCropSet& setA,
                int rotatedA) {
  setA.inputPpi = ppiA;
  if (pixelsA == nullptr || widthA <= 0 || heightA <= 0 || !(ppiA > 0.0f)) return 0;
  const float scale = setA.inputPpi / setA.outputPpi;
  for (int i = 0; i < 4; ++i) {
    if (!setA.isSlotUsable(i)) continue;
    const FingerQuad& q = setA.slots[i];
    if (rotatedA != 0) {
      const int w = cropSide(q.x[1] - q.x[0], q.y[1] - q.y[0], scale);
      const int h = cropSide(q.x[2] - q.x[0], q.y[2] - q.y[0], scale);
      if (!fitsSlot(setA, i, w, h)) continue;
      const float angle = std::atan2(float(q.y[1] - q.y[0] + 1), float(q.x[1] - q.x[0] + 1));
      resampleRotated(pixelsA, widthA, heightA, setA.buffers[i], w, h, float(q.x[0]), float(q.y[0]), scale, angle, 0,
                      std::uint8_t(setA.fillValue));
      setA.widths[i] = w;
      setA.heights[i] = h;
      continue;
    }
    const FingerQuad r = q.boundingRect();
    const int w = cropSide(r.x[1] - r.x[0], r.y[1] - r.y[0], scale);
    const int h = cropSide(r.x[2] - r.x[0], r.y[2] - r.y[0], scale);
    if (!fitsSlot(setA, i, w, h)) continue;
    setA.widths[i] = w;
    setA.heights[i] = h;
    FingerQuad local = q;
    // Brings the corners into the crop's own pixels, so that contains can be asked with output
    // coordinates.
    local.transform(float(-r.x[0]), float(-r.y[0]), 1.0f / scale, 0.0f);
    local.angle = 0.0f;
    local.originX = r.x[0];
    local.originY = r.y[0];
    local.flip ^= 1;
    local = polygonOrder(local);
    std::uint8_t* out = setA.buffers[i];
    if (local.isUsable()) {
      for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) out[std::int64_t(v) * w + u] = local.contains(float(u), float(v)) ? 1 : 255;
    } else {
      // An outline that fails the test gives no mask, and the whole rectangle is sampled.
      std::memset(out, 1, std::size_t(std::int64_t(w) * h));
    }
    // These sizes equal the ones cropFingerQuad works out, so it does not reallocate; a new buffer
    // would reach the local pointer out but not the slot.
    int cropWidth = w, cropHeight = h;
    cropFingerQuad(q, setA.inputPpi, setA.outputPpi, pixelsA, widthA, heightA, out, cropWidth, cropHeight);
  }
  return 0;
}

}  // namespace Nuvx
