#include "recognition/FeatureCutter.h"

#include "rd/BCanonicalFace.h"
#include "recognition/PatchDescription.h"

#include <cmath>

namespace RD {

CFeatureCutterRectangle::CFeatureCutterRectangle(CPatchDescription* ownerA, bool mirrorA)
    : CFeatureCutter(ownerA), mirror(mirrorA) {
  update();
}

std::unique_ptr<CFeatureCutter> CFeatureCutterRectangle::clone(CPatchDescription* ownerA) const {
  auto copy = std::make_unique<CFeatureCutterRectangle>(*this);
  copy->owner = ownerA;
  return copy;
}

void CFeatureCutterRectangle::update() {
  const CPatchDescription& p = *owner;
  const int step = p.coarseCandidates != 0 ? 2 : 1;
  shifts.clear();
  origins.clear();
  if (p.fixedGrid) {
    for (int y = 2; y <= 8; y += 3)
      for (int x = 2; x <= 8; x += 3) shifts.emplace_back(x, y);
  } else {
    const int k = step / 2;
    for (int y = k; y <= 2 * p.marginY - k; y += step)
      for (int x = k; x <= 2 * p.marginX - k; x += step) shifts.emplace_back(x, y);
  }
  origins.emplace_back(0, 0);
  if (p.marginX == 0 || p.marginY == 0) shifts = origins;
}

BImage<float>& CFeatureCutterRectangle::cut(BImage<float>& out, const BImage<float>& image, bool probe,
                                            BPoint& leftTop, BPoint& rightBottom, int scale, int, float angle) const {
  const CPatchDescription& p = *owner;
  const int W = image.width(), H = image.height(), f = scale;
  int x0 = (p.offsetX - p.marginX) * f + W / 2;
  const int y0 = (p.offsetY - p.marginY) * f + H / 2;
  const int w = f * (p.width + 2 * p.marginX + p.growFactor * p.growX);
  const int h = f * (p.height + 2 * p.marginY + p.growFactor * p.growY);
  int x1 = x0 + w;
  const int y1 = y0 + h;
  if (x0 < 0 || y0 < 0 || x1 > W || y1 > H) throw "Wrong dimension in featurecutter\n";
  if (probe && mirror) {
    const int mx0 = W - x1;
    x1 = W - x0;
    x0 = mx0;
  }
  const int b = p.border;
  BImage<float> result = image.crop(x0 - b, y0 - b, x1 + b, y1 + b);
  if (!(angle == 0.0f)) {
    const float dw = static_cast<float>(result.width()), dh = static_cast<float>(result.height());
    BPointF corner(-dw / 2, -dh / 2);
    corner.rotate(angle);
    const BPointF start = BPointF(static_cast<float>(x0 - b) + dw / 2, static_cast<float>(y0 - b) + dh / 2) + corner;
    warpImageRotateScale(image.data(), W, H, result.data(), result.width(), result.height(), start.x(), start.y(),
                         1.0f, -angle, 0.0f);
  }
  if (probe && mirror) result.mirror();
  out = result;
  leftTop = BPoint(x0 - b, y0 - b);
  rightBottom = BPoint(x1 + b, y1 + b);
  return out;
}

}  // namespace RD
