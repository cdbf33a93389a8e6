// Grey-level erosion and dilation kernels.
#include "imaging-toolkit/GreyMorphology.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "PixelScan.h"

namespace Nuvx {

namespace {

// Both corners are inclusive, so a width is x1 - x0 + 1 and x1 < x0 means empty.
struct Rect {
  int x0, y0, x1, y1;
};

// Replicates the computed block's edge pixels over the rest of the region.
void replicateEdges(ImageT<float>& imageA, const Rect& regionA, const Rect& blockA) {
  // Rows of the block are widened first; the copies below then take those complete rows, which
  // also fills the corner areas. In the opposite order the corners would receive values that had
  // not been replicated yet.
  for (int y = blockA.y0; y <= blockA.y1; ++y) {
    float* row = imageA.pixelAddress(0, y);
    for (int x = regionA.x0; x < blockA.x0; ++x) row[x] = row[blockA.x0];
    for (int x = blockA.x1 + 1; x <= regionA.x1; ++x) row[x] = row[blockA.x1];
  }
  const int length = regionA.x1 - regionA.x0 + 1;
  for (int y = regionA.y0; y < blockA.y0; ++y)
    std::copy_n(imageA.pixelAddress(regionA.x0, blockA.y0), length, imageA.pixelAddress(regionA.x0, y));
  for (int y = blockA.y1 + 1; y <= regionA.y1; ++y)
    std::copy_n(imageA.pixelAddress(regionA.x0, blockA.y1), length, imageA.pixelAddress(regionA.x0, y));
}

template <class T>
T backFromFloat(float valueA) {
  if constexpr (std::is_same_v<T, int>)
    return scan_detail::truncToInt(valueA);
  else
    return valueA;
}

// Runs the passes with inA as both input and result: each pass computes into outA and then writes
// the region back to inA. On return outA holds the last pass as float. With no iterations it holds
// just a copy of the region, inA is unchanged and the result is 0.
template <class T>
int erodeDilate(const ImageT<T>& elementA, ImageT<float>& outA, ImageT<T>& inA, std::string_view methodA,
                int iterationsA) {
  const int width = inA.width(), height = inA.height();
  if (!outA.sameSize(inA)) {
    outA.freeBuffer();
    outA.create_woinit(1, width, height);
  }
  // Pixels outside the region are not written later, so this is what leaves them at 0.
  outA.fill(0.0f);
  inA.copyRoiSettings(outA);
  const Rect region{std::max(inA.roiX0(), 0), std::max(inA.roiY0(), 0), std::min(inA.roiX1(), width - 1),
                    std::min(inA.roiY1(), height - 1)};
  const bool haveRegion = !inA.isEmpty() && region.x0 <= region.x1 && region.y0 <= region.y1;
  auto copyIn = [&] {
    for (int y = region.y0; haveRegion && y <= region.y1; ++y)
      for (int x = region.x0; x <= region.x1; ++x) *outA.pixelAddress(x, y) = float(*inA.pixelAddress(x, y));
  };
  copyIn();
  if (iterationsA <= 0) return 0;
  const int kw = elementA.width(), kh = elementA.height(), hx = kw / 2, hy = kh / 2;
  // x0..x1 and y0..y1 are positions of the element's top-left corner at which it fits the image;
  // the result belongs at +hx, +hy. For width 10, a 3-wide element and a full ROI, corners run
  // 0..7 and the block covers 1..8.
  const int x0 = std::max(0, inA.roiX0() - hx), x1 = std::min(inA.roiX1() - hx, width - kw);
  const int y0 = std::max(0, inA.roiY0() - hy), y1 = std::min(inA.roiY1() - hy, height - kh);
  // An element larger than the image leaves no block. The passes then change nothing, although the
  // iteration count is still returned.
  const bool haveBlock = haveRegion && kw >= 1 && kh >= 1 && x0 <= x1 && y0 <= y1;
  const Rect block{x0 + hx, y0 + hy, x1 + hx, y1 + hy};
  for (int pass = 0; pass < iterationsA; ++pass) {
    if (pass > 0) copyIn();
    // An unrecognised method gives sign 0, which skips the min/max loop.
    const int sign = methodA == "erode" ? -1 : methodA == "dilate" ? 1 : 0;
    if (!haveBlock) continue;
    for (int y = y0; sign != 0 && y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        using Wide = std::conditional_t<std::is_same_v<T, int>, std::int64_t, float>;
        // The running value starts from the pixel under the element's corner, without its height.
        // For int images it is 64 bits wide, so adding or subtracting an element height cannot
        // overflow. Dilating 5 6 9 with heights -2 0 -2 gives max(5, 3, 6, 7) = 7.
        Wide e = Wide(*inA.pixelAddress(x, y));
        for (int j = 0; j < kh; ++j) {
          const T* row = inA.pixelAddress(x, y + j);
          const T* se = elementA.pixelAddress(0, j);
          for (int i = 0; i < kw; ++i)
            e = sign < 0 ? std::min(e, Wide(Wide(row[i]) - Wide(se[i]))) : std::max(e, Wide(Wide(row[i]) + Wide(se[i])));
        }
        *outA.pixelAddress(x + hx, y + hy) = float(e);
      }
    // The element cannot be centred near the region's border, so those pixels borrow the nearest
    // computed value before the write-back.
    replicateEdges(outA, region, block);
    // Writing back only after the whole pass keeps neighbours at their old values while the
    // minimum or maximum is taken. Int pixels travel through float here, so magnitudes beyond 2^24
    // can be rounded.
    for (int y = region.y0; y <= region.y1; ++y)
      for (int x = region.x0; x <= region.x1; ++x) *inA.pixelAddress(x, y) = backFromFloat<T>(*outA.pixelAddress(x, y));
  }
  return iterationsA;
}

}  // namespace

int morphErodeDilate(const ImageT<float>& elementA, ImageT<float>& outA, ImageT<float>& inA, std::string_view methodA,
                     int iterationsA) {
  return erodeDilate(elementA, outA, inA, methodA, iterationsA);
}

int morphErodeDilateInt(const ImageT<int>& elementA, ImageT<float>& outA, ImageT<int>& inA, std::string_view methodA,
                        int iterationsA) {
  return erodeDilate(elementA, outA, inA, methodA, iterationsA);
}

namespace {

// Distance of element pixel (x, y) from (r, r): squares in double from
// float operands, each rounded to float when roundEachA (else their sum).
float elementDistance(int xA, int yA, float rA, bool roundEachA) {
  // The centre may fall between pixels: radius 1.5 gives a 4-pixel side, and columns 1 and 2 both
  // lie 0.5 from it.
  const double dx = double(float(xA) - rA), dy = double(float(yA) - rA);
  // The two ways of rounding can differ in the last bit, enough to decide whether a rim pixel
  // falls inside the reach.
  const float squared = roundEachA ? float(float(dx * dx) + float(dy * dy)) : float(dx * dx + dy * dy);
  return std::sqrt(squared);
}

bool warnPoweroid(std::string_view shapeA, float& alphaA) {
  if (shapeA != "poweroid" || alphaA > 1.0f) return false;
  std::fputs("[get_gsstruct]: alpha should be greater than 1 \n", stderr);
  // Replaces the caller's alpha, so the shape is still built, with exponent 2.
  alphaA = 2.0f;
  return true;
}

// "line" passes as a known name, but the builders below return early for it without drawing a
// shape.
bool knownShape(std::string_view shapeA) {
  return shapeA == "flat" || shapeA == "sphere" || shapeA == "poweroid" || shapeA == "square" || shapeA == "ball" ||
         shapeA == "line";
}

template <class T>
void greyMorph(ImageT<T>& imageA, const ImageT<T>& elementA, std::string_view methodA, int iterationsA) {
  ImageT<float> scratch;
  for (int pass = 0; pass < iterationsA; ++pass) {
    // Opening is erosion followed by dilation, closing the reverse. One iteration is the full
    // pair, and the second step reads the image the first one wrote back.
    const bool open = methodA == "open";
    if (open || methodA == "close") {
      erodeDilate(elementA, scratch, imageA, open ? "erode" : "dilate", 1);
      erodeDilate(elementA, scratch, imageA, open ? "dilate" : "erode", 1);
      continue;
    }
    if (methodA != "erode" && methodA != "dilate") std::fputs("Unknown method. Try     help gsmorph in Matlab\n", stderr);
    erodeDilate(elementA, scratch, imageA, methodA, 1);
  }
}

}  // namespace

// Builds an additive element whose centre height is 0 for the round shapes, with sphere, ball and
// poweroid falling away from it for positive radius and alpha. The sign of the radius is ignored.
void get_gsstruct(ImageT<float>& elementA, float radiusA, std::string_view shapeA, float alphaA) {
  float r = radiusA < 0.0f ? -1.0f * radiusA : radiusA;
  if (!(r >= 0.0f)) r = 0.0f;  // NaN
  r = std::min(r, 1e6f);
  // The extra 0.3 rounds out the rim. With radius 2 the reach is 2.3, so the offset (1, 2) at
  // distance 2.24 belongs to the element while (2, 2) at 2.83 does not.
  const float reach = float(double(r) + double(0.3f));
  const int side = int(2.0f * r + 1.0f);
  elementA.freeBuffer();
  // The huge negative height acts as minus infinity: subtracted in an erosion or added in a
  // dilation, it yields a value that ordinary pixels always beat, so these positions have no
  // influence.
  elementA.create(side, side, -2147483648.0f);
  float alpha = alphaA;
  warnPoweroid(shapeA, alpha);
  if (!knownShape(shapeA)) std::fputs("Unknown method. Try     help get_gsstruct in Matlab\n", stderr);
  if (elementA.isEmpty() || !knownShape(shapeA) || shapeA == "line") return;
  if (shapeA == "square") {
    elementA.fill(alpha);
    return;
  }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float d = elementDistance(x, y, r, shapeA == "ball");
      if (!(reach > d)) continue;
      // q runs from 0 at the centre to just below 1 at the rim. For a sphere of radius 2, a pixel
      // at distance 2 has q = 0.87, cap = 0.49 and height -1.01.
      const float q = float(double(d) / double(reach));
      const float cap = std::sqrt(std::fabs(float(1.0 - double(q) * double(q))));
      float height = 0.0f;
      if (shapeA == "sphere")
        height = (cap - 1.0f) * r;
      else if (shapeA == "ball")
        height = (cap - 1.0f) * alpha;
      else if (shapeA == "poweroid")
        height = -std::pow(q, alpha) * r;
      *elementA.pixelAddress(x, y) = height;
    }
}

// Int counterpart with a different convention: the background is 0 and the heights rise towards
// the centre, with 1 throughout for "flat". Radii below 0.5 become 1 instead of shrinking to a
// single pixel.
void circ(ImageT<int>& elementA, float radiusA, std::string_view shapeA, float alphaA) {
  float r = radiusA < 0.0f ? -1.0f * radiusA : radiusA;
  if (!(r >= 0.5f)) r = 1.0f;  // NaN too
  r = std::min(r, 1e6f);
  const int side = int(2.0f * r + 1.0f);
  elementA.freeBuffer();
  elementA.create(side, side, 0);
  const float reach = float(double(r) + double(0.3f));
  float alpha = alphaA;
  warnPoweroid(shapeA, alpha);
  if (!knownShape(shapeA)) std::fputs("Unknown method. Try     help circ in Matlab\n", stderr);
  if (elementA.isEmpty() || !knownShape(shapeA) || shapeA == "line") return;
  if (shapeA == "square") {
    elementA.fill(scan_detail::truncToInt(alpha));
    return;
  }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float d = elementDistance(x, y, r, false);
      if (!(reach > d)) continue;
      const float q = float(double(d) / double(reach));
      const float cap = std::sqrt(std::fabs(float(1.0 - double(q) * double(q))));
      float height = 1.0f;
      // Cutting to int can empty the rim: at radius 2 and distance 2 a sphere's height is 0.49 * 2
      // = 0.99, stored as 0.
      if (shapeA == "sphere")
        height = cap * r;
      else if (shapeA == "ball")
        height = cap * alpha;
      else if (shapeA == "poweroid")
        height = r - std::pow(q, alpha) * r;
      *elementA.pixelAddress(x, y) = scan_detail::truncToInt(height);
    }
}

void gsmorph(ImageT<float>& imageA, const ImageT<float>& elementA, std::string_view methodA, int iterationsA) {
  greyMorph(imageA, elementA, methodA, iterationsA);
}

void gsmorph(ImageT<int>& imageA, const ImageT<int>& elementA, std::string_view methodA, int iterationsA) {
  greyMorph(imageA, elementA, methodA, iterationsA);
}

void get_gsstruct(ImageT<uchar>& elementA, float radiusA, std::string_view shapeA, float alphaA) {
  float r = radiusA < 0.0f ? -radiusA : radiusA;
  if (!(r >= 0.5f)) r = 1.0f;  // NaN too
  r = std::min(r, 1e6f);        // keeps the size an int; create reports what cannot be had
  const int side = int(2.0f * r + 1.0f);
  const float h = float(double(r) + double(0.3f));
  elementA.freeBuffer();
  elementA.create(side, side);
  // The element is already resized at this point, so an unknown shape or "line" returns it as
  // create left it.
  if (elementA.isEmpty()) return;
  const bool known = shapeA == "flat" || shapeA == "sphere" || shapeA == "poweroid" || shapeA == "square" ||
                     shapeA == "ball" || shapeA == "line";
  if (!known) {
    std::fputs("Unknown method. Try     help circ in Matlab\n", stderr);
    return;
  }
  float alpha = alphaA;
  // The negated test also replaces a NaN alpha, which warnPoweroid lets through.
  if (shapeA == "poweroid" && !(alpha > 1.0f)) {
    std::fputs("[get_gsstruct]: alpha should be greater than 1 \n", stderr);
    alpha = 2.0f;
  }
  if (shapeA == "square") {
    elementA.fill(scan_detail::lowByte(alpha));
    return;
  }
  if (shapeA == "line") return;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = float(x) - r, dy = float(y) - r;
      // The distance is computed in float throughout, unlike elementDistance, so the last bit may
      // differ for rim pixels.
      const float d = std::sqrt(dx * dx + dy * dy);
      if (!(d < h)) continue;
      const float q = d / h;
      float height = 1.0f;
      if (shapeA == "sphere")
        height = std::sqrt(std::fabs(1.0f - q * q)) * r;
      else if (shapeA == "poweroid")
        height = r - std::pow(q, alpha) * r;
      else if (shapeA == "ball")
        height = alpha * std::sqrt(std::fabs(1.0f - q * q));
      *elementA.pixelAddress(x, y) = scan_detail::lowByte(height);
    }
}

// Binary morphology on bytes: pixels and element count only as zero or non-zero, and the computed
// result is valueA's low byte or 0. The return value is the requested number of iterations, with
// negatives as 0, even for an empty image.
int gsmorph(ImageT<uchar>& imageA, const ImageT<uchar>& elementA, std::string_view methodA, int iterationsA,
            int valueA) {
  const int result = std::max(iterationsA, 0);
  const int width = imageA.width(), height = imageA.height();
  if (imageA.isEmpty()) return result;
  ImageT<int> work(width, height, 0);
  imageA.copyRoiToInt(work);
  const int ew = elementA.width(), eh = elementA.height(), hw = ew / 2, hh = eh / 2;
  const int x0 = std::max(imageA.roiX0() - hw, 0), x1 = std::min(imageA.roiX1() - hw, width - ew);
  const int y0 = std::max(imageA.roiY0() - hh, 0), y1 = std::min(imageA.roiY1() - hh, height - eh);
  // Only the low eight bits remain: 256 turns into 0 and -1 into 255.
  const int mark = valueA & 0xFF;
  std::vector<int> elementOffsets;  // image offsets of the non-zero element pixels
  // Offsets are relative to the window's top-left pixel and assume rows exactly width pixels
  // apart. In a 100-wide image, element pixel (2, 1) gets offset 102. They depend on this image's
  // width and cannot be reused for another.
  for (int v = 0; v < eh; ++v)
    for (int u = 0; u < ew; ++u)
      if (*elementA.pixelAddress(u, v) != 0) elementOffsets.push_back(v * width + u);
  for (int pass = 0; pass < iterationsA; ++pass) {
    // Each half is a complete one-pass call, including its cleared borders and write-back, so the
    // second half works on the first one's result.
    if (methodA == "open" || methodA == "close") {
      const bool open = methodA == "open";
      gsmorph(imageA, elementA, open ? "erode" : "dilate", 1, valueA);
      gsmorph(imageA, elementA, open ? "dilate" : "erode", 1, valueA);
      continue;
    }
    const bool erode = methodA == "erode";
    if (erode || methodA == "dilate") {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const uchar* corner = imageA.pixelAddress(x, y);
          // Erosion starts from a hit and loses it at the first zero pixel; dilation starts
          // without one and gains it at the first non-zero pixel. An element with no non-zero
          // pixels therefore marks the whole block on erosion and clears it on dilation.
          bool hit = erode;
          for (int offset : elementOffsets)
            if ((corner[offset] != 0) != erode) {
              hit = !erode;
              break;
            }
          *work.pixelAddress(x + hw, y + hh) = hit ? mark : 0;
        }
    } else {
      std::fputs("Unknown method. Try     help gsmorph in Matlab\n", stderr);
    }
    // Border strips, cut to the image when they overlap or exceed it.
    for (int y = 0; y < height; ++y) {
      int* row = work.pixelAddress(0, y);
      if (y < hh || y >= height - hh)
        std::fill(row, row + width, 0);
      else {
        // A 5-wide element clears two columns on each side. The min and max keep the fills inside
        // the row when half the element exceeds the width.
        std::fill(row, row + std::min(hw, width), 0);
        std::fill(row + std::max(width - hw, 0), row + width, 0);
      }
    }
    // The neighbour tests read imageA, so it may change only after the pass is complete.
    imageA.copyRoiFromInt(work);
  }
  return result;
}

}  // namespace Nuvx
