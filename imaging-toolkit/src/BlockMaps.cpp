#include "imaging-toolkit/BlockMaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "PixelScan.h"
#include "imaging-toolkit/OrderingMachine.h"

namespace Nuvx {

namespace {

struct Rect {
  int x0, y0, x1, y1;
  bool empty() const { return x1 < x0 || y1 < y0; }
};

Rect storedRegion(const ImageT<float>& imageA) {
  return {std::max(imageA.roiX0(), 0), std::max(imageA.roiY0(), 0), std::min(imageA.roiX1(), imageA.width() - 1),
          std::min(imageA.roiY1(), imageA.height() - 1)};
}

// Mirror of c about the edges lo and hi.
int mirrored(int cA, int loA, int hiA) {
  if (cA < loA) return 2 * loA - cA;
  if (cA > hiA) return 2 * hiA - cA;
  return cA;
}

// A (w + 2m) x (h + 2m) copy of the image in the region (m, m) .. and mirrored around it.
void paddedMirror(const ImageT<float>& imageA, int marginA, ImageT<float>& paddedA) {
  const int w = imageA.width(), h = imageA.height();
  paddedA.create(w + 2 * marginA, h + 2 * marginA);
  paddedA.setRoi(marginA, marginA, w + marginA - 1, h + marginA - 1);
  for (int y = 0; y < h; ++y)
    std::copy(imageA.pixelAddress(0, y), imageA.pixelAddress(0, y) + w, paddedA.pixelAddress(marginA, y + marginA));
  mirrorOutsideRoi(paddedA);
}

void gaussianKernel(ImageT<float>& kernelA, int sideA) {
  kernelA.create(sideA, sideA);
  kernelA.makeGaussianKernel2D(0.5f);
}

}  // namespace

void mirrorOutsideRoi(ImageT<float>& imageA) {
  const Rect r = storedRegion(imageA);
  if (imageA.data() == nullptr || r.empty()) return;
  // A margin wider than the region less one has nothing to mirror.
  const int across = r.x1 - r.x0, down = r.y1 - r.y0;
  if (r.x0 > across || imageA.width() - 1 - r.x1 > across || r.y0 > down || imageA.height() - 1 - r.y1 > down) return;
  for (int y = r.y0; y <= r.y1; ++y) {
    float* row = imageA.pixelAddress(0, y);
    for (int c = 0; c < r.x0; ++c) row[c] = row[mirrored(c, r.x0, r.x1)];
    for (int c = r.x1 + 1; c < imageA.width(); ++c) row[c] = row[mirrored(c, r.x0, r.x1)];
  }
  const int w = imageA.width();
  for (int y = 0; y < r.y0; ++y)
    std::copy(imageA.pixelAddress(0, mirrored(y, r.y0, r.y1)), imageA.pixelAddress(0, mirrored(y, r.y0, r.y1)) + w,
              imageA.pixelAddress(0, y));
  for (int y = r.y1 + 1; y < imageA.height(); ++y)
    std::copy(imageA.pixelAddress(0, mirrored(y, r.y0, r.y1)), imageA.pixelAddress(0, mirrored(y, r.y0, r.y1)) + w,
              imageA.pixelAddress(0, y));
}

void convolve(ImageT<float>& sourceA, const ImageT<float>& kernelA, ImageT<float>& resultA) {
  if (!resultA.sameSize(sourceA)) resultA.allocate(sourceA.width(), sourceA.height());
  if (resultA.data() == nullptr) return;
  const int kw = kernelA.width(), kh = kernelA.height();
  const KernelScan scan = sourceA.beginKernelScan(kw, kh);
  if (kw < 1 || kh < 1 || scan.x1 < scan.x0 || scan.y1 < scan.y0) {
    std::fill(resultA.data(), resultA.end(), 0.0f);
  } else {
    for (int y = scan.y0; y <= scan.y1; ++y)
      for (int x = scan.x0; x <= scan.x1; ++x) {
        float sum = 0.0f;
        for (int v = 0; v < kh; ++v) {
          const float* in = sourceA.pixelAddress(x, y + v);
          const float* k = kernelA.pixelAddress(kw - 1, kh - 1 - v);
          for (int u = 0; u < kw; ++u) sum = float(double(sum) + double(in[u]) * double(k[-u]));
        }
        *resultA.pixelAddress(x + scan.halfWidth, y + scan.halfHeight) = sum;
      }
    resultA.setRoi(scan.x0 + scan.halfWidth, scan.y0 + scan.halfHeight, scan.x1 + scan.halfWidth,
                   scan.y1 + scan.halfHeight);
    resultA.fillOutsideRoi(0.0f);
  }
  sourceA.copyRoiSettings(resultA);
}

int countOutsideRange(const ImageT<float>& imageA, int lowA, int highA) {
  const float lo = float(lowA), hi = float(highA);
  return int(std::count_if(imageA.data(), imageA.end(), [&](float vA) { return vA < lo || vA > hi; }));
}

void medianFilter(ImageT<float>& sourceA, ImageT<float>& targetA, int sizeA) {
  targetA.matchSize(sourceA);
  const int d = std::max(sizeA, 1), h = d / 2;
  sourceA.shrinkRoi(h, h);
  sourceA.copyRoiSettings(targetA);
  // Centres whose neighbourhood lies inside the image.
  const Rect r = storedRegion(sourceA);
  const int x0 = std::max(r.x0, h), x1 = std::min(r.x1, sourceA.width() - d + h);
  const int y0 = std::max(r.y0, h), y1 = std::min(r.y1, sourceA.height() - d + h);
  std::vector<float> window(std::size_t(d) * std::size_t(d));
  if (targetA.data() != nullptr)
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        float* out = window.data();
        for (int v = 0; v < d; ++v) out = std::copy_n(sourceA.pixelAddress(x - h, y - h + v), d, out);
        *targetA.pixelAddress(x, y) = OrderingMachine<float>::selectMedian(window.data(), d * d - 1);
      }
  sourceA.inflateRoi(h, h);
  targetA.resetRoi();
}

void smoothOrientationField(ImageT<float>& orientationA) {
  const int w = orientationA.width(), h = orientationA.height();
  if (orientationA.data() == nullptr) return;
  ImageT<float> a(w + 4, h + 4), b(w + 4, h + 4), nextA, nextB, kernel;
  a.setRoi(2, 2, w + 1, h + 1);
  b.setRoi(2, 2, w + 1, h + 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float twice = 2.0f * *orientationA.pixelAddress(x, y);
      *a.pixelAddress(x + 2, y + 2) = std::cos(twice);
      *b.pixelAddress(x + 2, y + 2) = std::sin(twice);
    }
  gaussianKernel(kernel, 5);
  for (int pass = 0; pass < 3; ++pass) {
    mirrorOutsideRoi(a);
    mirrorOutsideRoi(b);
    convolve(a, kernel, nextA);
    convolve(b, kernel, nextB);
    a.swap(nextA);
    b.swap(nextB);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float angle = std::atan2(*b.pixelAddress(x + 2, y + 2), *a.pixelAddress(x + 2, y + 2));
      if (angle < 0.0f) angle += 6.2831850f;
      *orientationA.pixelAddress(x, y) = angle * 0.5f;
    }
}

void repairPeriodMap(ImageT<float>& periodA, int lowA, int highA) {
  const int w = periodA.width(), h = periodA.height();
  if (periodA.data() == nullptr) return;
  ImageT<float> work(w, h), padded, kernel;
  std::copy(periodA.data(), periodA.end(), work.data());
  gaussianKernel(kernel, 3);
  const float lo = float(lowA), hi = float(highA);
  for (int pass = 0; pass < 5; ++pass) {
    paddedMirror(work, 1, padded);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float weighted = 0.0f, weights = 0.0f;
        int valid = 0;
        for (int v = 0; v < 3; ++v)
          for (int u = 0; u < 3; ++u) {
            const float value = *padded.pixelAddress(x + u, y + v);
            if (value < lo || value > hi) continue;
            const float g = *kernel.pixelAddress(u, v);
            weighted += g * value;
            weights += g;
            ++valid;
          }
        *work.pixelAddress(x, y) = valid < 3 ? -1.0f : weighted / weights;
      }
  }
  periodA.swap(work);
}

void orientationCoherence(ImageT<float>& orientationA, ImageT<float>& resultA, int sizeA) {
  orientationA.resetRoi();
  const int w = orientationA.width(), h = orientationA.height();
  if (orientationA.data() == nullptr) return;
  const int d = std::max(sizeA, 1), half = d / 2;
  ImageT<float> padded;
  paddedMirror(orientationA, half, padded);
  resultA.resize(w, h);
  resultA.resetRoi();
  const float area = float(d * d);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float centre = *orientationA.pixelAddress(x, y);
      float sum = 0.0f;
      for (int v = 0; v <= 2 * half; ++v)
        for (int u = 0; u <= 2 * half; ++u) sum += std::fabs(std::cos(*padded.pixelAddress(x + u, y + v) - centre));
      *resultA.pixelAddress(x, y) = sum / area;
    }
}

void angleToleranceMap(const ImageT<float>& coherenceA, ImageT<float>& resultA) {
  resultA.resize(coherenceA.width(), coherenceA.height());
  if (resultA.data() == nullptr) return;
  resultA.fill(1.5707963f);
  for (int i = 0; i < coherenceA.count(); ++i) {
    const double c = coherenceA.data()[i];
    if (c <= 0.7)
      resultA.data()[i] = 3.1415925f;
    else if (c >= double(0.9f))
      resultA.data()[i] = 0.7853981f;
  }
}

void maskByThresholds(ImageT<uchar>& maskA, const ImageT<float>& mapAA, float thresholdAA, float thresholdBA,
                      const ImageT<float>& mapBA) {
  if (mapAA.count() != maskA.count() || mapBA.count() != maskA.count()) return;
  for (int i = 0; i < maskA.count(); ++i) {
    const bool kept = double(mapAA.data()[i]) > double(thresholdAA) && double(mapBA.data()[i]) > double(thresholdBA);
    maskA.data()[i] = kept ? uchar(maskA.data()[i] & 1) : uchar(0);
  }
}

float meanPeriodInMask(const ImageT<uchar>& maskA, const ImageT<float>& periodA) {
  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < std::min(maskA.count(), periodA.count()); ++i)
    if (maskA.data()[i] != 0) {
      sum += std::clamp(periodA.data()[i], 4.0f, 16.0f);
      ++count;
    }
  return count == 0 ? 0.0f : sum / float(count);
}

void remapOutsideRoi(ImageT<float>& imageA, float highA, float lowA, float inHighA, float inLowA) {
  if (!imageA.roiInForce() || !(inHighA - inLowA != 0.0f)) return;
  const float scale = (highA - lowA) / (inHighA - inLowA);
  for (int y = 0; y < imageA.height(); ++y)
    for (int x = 0; x < imageA.width(); ++x)
      if (!imageA.isInsideRoi(x, y)) {
        float& v = *imageA.pixelAddress(x, y);
        v = (v - inLowA) * scale + lowA;
      }
}

void copyOutsideRoiToBytes(const ImageT<float>& imageA, ImageT<uchar>& bytesA) {
  if (imageA.data() == nullptr || !imageA.roiInForce()) return;
  bytesA.matchSize(imageA);
  for (int y = 0; y < imageA.height(); ++y)
    for (int x = 0; x < imageA.width(); ++x)
      if (!imageA.isInsideRoi(x, y)) *bytesA.pixelAddress(x, y) = scan_detail::lowByte(*imageA.pixelAddress(x, y));
}

}  // namespace Nuvx
