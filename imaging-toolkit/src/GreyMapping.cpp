/*
 * Maps byte grey values through a selectable curve and measures contrast under a mask. mapGrey
 * runs GreyMapping::apply over the ROI in force, or else the whole image; apply picks the curve by
 * its type and returns whether it wrote a value. contrastInMask works on the same kind of region
 * and chooses one of four measures.
 */
#include "imaging-toolkit/GreyMapping.h"

#include <algorithm>
#include <cmath>

#include "RectScan.h"

namespace Nuvx {

namespace {

uchar truncated(float vA, float topA) {
  // Written as a negated test so that NaN ends up as 0 together with the negatives.
  if (!(vA >= 0.0f)) return 0;
  return uchar(std::min(vA, std::min(topA, 255.0f)));
}

}  // namespace

bool GreyMapping::apply(int pixelA, uchar& outA) const {
  const float t = top, p = float(pixelA);
  switch (type) {
    case 0:
      outA = truncated(t - p, 255.0f);
      return true;
    case 1:
    case 2:
      return false;
    case 3: {
      if (!(exponent > 0.0f)) {
        outA = uchar(pixelA);
        return true;
      }
      // The added 1 keeps d above zero for pixel 0. With top 255 and exponent 2, pixel 63 gives d
      // = 64, (192 / 64)^2 = 9 and g = 256 / 10 = 25.6, stored as 25.
      const float k = t + 1.0f, d = p + 1.0f;
      const float e = float(std::pow(double((k - d) / d), double(exponent)));
      float g = k / (e + 1.0f);
      if (bias != 0.0f) {
        // A positive bias is the level to which the midpoint k / 2 moves: k = 256, bias = 64 and g
        // = 128 give l = 3, h = 1 and 256 / 4 = 64.
        const float h = (k - g) / g, l = (k - bias) / bias;
        g = bias > 0.0f ? k / (l * h + 1.0f) : k / (h / l + 1.0f);
      }
      // The curve is scaled by top + 1, so its upper end can pass top and is cut back.
      outA = g > t ? truncated(t, 255.0f) : truncated(g, 255.0f);
      return true;
    }
    case 4:
      // With top 255 and gamma 2, pixel 128 becomes 64.25, stored as 64.
      outA = truncated(float(std::pow(double(p / t), double(gamma))) * t, 255.0f);
      return true;
    default:
      outA = uchar(pixelA);
      return true;
  }
}

float contrastInMask(int kindA, const ImageT<uchar>& maskA, ImageT<uchar>& imageA) {
  if (!maskA.sameSize(imageA) || imageA.isEmpty()) return 0.0f;
  const Rect rect = imageA.roiInForce() ? rectOf(imageA) : Rect{0, 0, imageA.width() - 1, imageA.height() - 1};
  if (rect.empty()) return 0.0f;
  auto eachMasked = [&](auto&& fA) {
    forEachInRect(rect, [&](int xA, int yA) {
      if (*maskA.pixelAddress(xA, yA) != 0) fA(float(*imageA.pixelAddress(xA, yA)));
    });
  };
  switch (kindA) {
    case 0: {
      float mean = 0.0f;
      const float variance = imageA.maskedMeanVariance(maskA, mean);
      return mean > 0.0f ? std::sqrt(variance) / mean : 0.0f;
    }
    case 1: {
      const int n = imageA.maskedCountInRoi(maskA);
      if (n <= 0) return 0.0f;
      float sum = 0.0f, deviation = 0.0f;
      eachMasked([&](float pA) { sum += pA; });
      const float m = sum / float(n);
      // The deviation needs the finished mean, hence the second scan. The result is in grey
      // levels, not relative to the mean.
      eachMasked([&](float pA) { deviation += std::fabs(pA - m); });
      return deviation / float(n);
    }
    case 2: {
      float high = float(*imageA.pixelAddress(rect.x0, rect.y0)), low = high;
      eachMasked([&](float pA) {
        high = std::max(high, pA);
        low = std::min(low, pA);
      });
      // Extremes 200 and 100 give 100 / 300; the test avoids 0 / 0 on an all-black region.
      return high + low > 0.0f ? (high - low) / (high + low) : 0.0f;
    }
    case 3: {
      float distance = 0.0f;
      int count = 0;
      eachMasked([&](float pA) {
        distance += std::fabs(pA - 255.0f);
        ++count;
      });
      // Mean distance from white on a 0..1 scale: a uniform 51 gives 204 / 255 = 0.8.
      return count > 0 ? distance / (float(count) * 255.0f) : 0.0f;
    }
    default:
      return 0.0f;
  }
}

void mapGrey(const ImageT<uchar>& sourceA, const GreyMapping& mappingA, ImageT<uchar>& outputA) {
  if (sourceA.isEmpty()) return;
  outputA.resize(sourceA.width(), sourceA.height());
  if (outputA.data() == nullptr) return;
  sourceA.copyRoiSettings(outputA);
  const Rect rect = sourceA.roiInForce() ? rectOf(sourceA) : Rect{0, 0, sourceA.width() - 1, sourceA.height() - 1};
  forEachInRect(rect, [&](int xA, int yA) {
    mappingA.apply(*sourceA.pixelAddress(xA, yA), *outputA.pixelAddress(xA, yA));
  });
}

}  // namespace Nuvx
