#include "imaging-toolkit/RangeWeightedSmoothing.h"

#include <algorithm>
#include <cmath>

#include "RectScan.h"
#include "imaging-toolkit/FilterGenerator.h"

namespace Nuvx {

void smoothRangeWeighted(int sizeA, ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float sigmaA,
                         float rangeFactorA, int kindA, float scaleA) {
  if (sizeA < 3) sizeA = 3;
  if (!(sigmaA >= 1e-6f)) sigmaA = 3.0f;
  if (!(rangeFactorA >= 1e-6f)) rangeFactorA = 0.1f;
  if (kindA != 2 && kindA != 6) kindA = 2;
  outputA.resize(sourceA.width(), sourceA.height());
  if (outputA.data() == nullptr) return;
  outputA.fill(0);
  TFilterGenerator<float> generator;
  generator.setParameters(kindA, sizeA, sigmaA, sigmaA, 0.0f, 1.0f, 0.0f);
  ImageT<float> kernel;
  generator.selectKind(kernel);
  const int kw = kernel.width(), kh = kernel.height();
  if (kw < 1 || kh < 1 || kw > sourceA.width() || kh > sourceA.height()) return;
  const float m = float(-0.5 / (double(scaleA) * scaleA * rangeFactorA * rangeFactorA));
  const KernelScan scan = sourceA.beginKernelScan(kw, kh);
  const int cx = kw >> 1, cy = kh >> 1;
  for (int top = scan.y0; top <= scan.y1; ++top)
    for (int left = scan.x0; left <= scan.x1; ++left) {
      const float g0 = float(*sourceA.pixelAddress(left + cx, top + cy));
      float weights = 0.0f, sum = 0.0f;
      const float* s = kernel.data();
      for (int j = 0; j < kh; ++j) {
        const uchar* row = sourceA.pixelAddress(left, top + j);
        for (int i = 0; i < kw; ++i, ++s) {
          const float p = float(row[i]);
          const float d = (p - g0) * (p - g0);
          float x = d * m;
          if (!(x >= -1.59f)) x = -1.59f;
          const float r = (x + 3.0f) * x * x * 0.1666666567325592f + (x + 1.0f);
          const float w = r * *s;
          weights += w;
          sum += p * w;
        }
      }
      const double v = weights != 0.0f ? double(sum) / double(weights) : double(g0);
      *outputA.pixelAddress(left + cx, top + cy) = uchar(std::clamp(v, 0.0, 255.0));
    }
  const Rect computed{std::max(scan.x0 + cx, 0), std::max(scan.y0 + cy, 0),
                      std::min(scan.x1 + cx, sourceA.width() - 1), std::min(scan.y1 + cy, sourceA.height() - 1)};
  forEachInRect(Rect{0, 0, sourceA.width() - 1, sourceA.height() - 1}, [&](int xA, int yA) {
    const bool inside = xA >= computed.x0 && xA <= computed.x1 && yA >= computed.y0 && yA <= computed.y1;
    if (!inside) *outputA.pixelAddress(xA, yA) = *sourceA.pixelAddress(xA, yA);
  });
  sourceA.copyRoiSettings(outputA);
}

}  // namespace Nuvx
