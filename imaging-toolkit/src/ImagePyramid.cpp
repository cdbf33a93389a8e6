/*
 * Builds a pyramid of byte images, each level half the size of the one before. Building first
 * sizes and allocates the levels, then fills them in order, because each level is smoothed and
 * decimated from its predecessor and the first from the source. Smoothing runs a row kernel and
 * then a column kernel, with the input's ROI widened for the first pass and restored before the
 * second. ROI settings travel with the intermediate images, so only the source's working region
 * reaches the levels.
 */
#include "imaging-toolkit/ImagePyramid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "SamplingSupport.h"

namespace Nuvx {

namespace {

// trunc(log10(side) / 0.30103) with the logarithm and the constant in
// single precision: 256 and 512 both give 8.
int levelsForSide(int sideA) {
  // The side must be positive for the logarithm; allocateLevels turns away sides below 2 before
  // calling.
  const float logarithm = std::log10(float(sideA));
  return int(double(logarithm) / double(0.30103f));
}

// Width and height of the source's working region (the ROI in force, else the image).
void workingSize(const ImageT<uchar>& sourceA, int& widthA, int& heightA) {
  if (sourceA.roiInForce()) {
    widthA = sourceA.roiWidth();
    heightA = sourceA.roiHeight();
  } else {
    widthA = sourceA.width();
    heightA = sourceA.height();
  }
}

}  // namespace

void fillGaussian1D(ImageT<float>& kernelA, float sigmaA) {
  int n = 0;
  if (kernelA.height() == 1)
    n = kernelA.width();
  else if (kernelA.width() == 1)
    n = kernelA.height();
  else
    throw -5;
  const float centre = float(n - 1) * 0.5f;
  const float twoSigmaSquared = 2.0f * sigmaA * sigmaA;
  float sum = 0.0f;
  for (int k = 0; k < n; ++k) {
    const float d = float(k) - centre;
    kernelA.data()[k] = std::exp(-(d * d) / twoSigmaSquared);
    sum += kernelA.data()[k];
  }
  // Dividing by the sum keeps flat areas at their brightness: n = 3 with sigma 1 gives 0.274,
  // 0.452, 0.274.
  for (int k = 0; k < n; ++k) kernelA.data()[k] /= sum;
}

void correlate8(ImageT<uchar>& sourceA, const ImageT<float>& kernelA, ImageT<uchar>& outputA) {
  if (!outputA.sameSize(sourceA) || outputA.data() == nullptr) {
    outputA.allocate(sourceA.width(), sourceA.height());
    outputA.fill(0);
  }
  const int kw = kernelA.width(), kh = kernelA.height();
  // An output that already had the source's size keeps its old pixels on this return; a new one is
  // zero.
  if (sourceA.data() == nullptr || kw < 1 || kh < 1 || kw > sourceA.width() || kh > sourceA.height()) return;
  const KernelScan scan = sourceA.beginKernelScan(kw, kh);
  if (scan.x1 < scan.x0 || scan.y1 < scan.y0) {
    outputA.fill(0);
    sourceA.copyRoiSettings(outputA);
    return;
  }
  for (int y = scan.y0; y <= scan.y1; ++y)
    for (int x = scan.x0; x <= scan.x1; ++x) {
      float sum = 0.0f;
      // One pointer runs through all weights, so the loops must visit the kernel row by row.
      const float* weight = kernelA.data();
      for (int j = 0; j < kh; ++j) {
        const uchar* pixel = sourceA.pixelAddress(x, y + j);
        for (int i = 0; i < kw; ++i) sum += float(pixel[i]) * *weight++;
      }
      *outputA.pixelAddress(x + scan.halfWidth, y + scan.halfHeight) = sampling::truncatedByte(sum);
    }
  // This ROI only marks the computed pixels for the fill below; the source's settings then replace
  // it.
  outputA.setRoi(scan.x0 + scan.halfWidth, scan.y0 + scan.halfHeight, scan.x1 + scan.halfWidth,
                 scan.y1 + scan.halfHeight);
  outputA.fillOutsideRoi(0);
  sourceA.copyRoiSettings(outputA);
}

void gaussianSmooth(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, int sizeA, float sigmaA) {
  float sigma = sigmaA <= 0.0f ? 3.0f : sigmaA;
  if (sigma < 0.25f) sigma = 0.25f;
  // A size of 2 or less is derived from sigma: 3 gives 7, 1 gives 3, and 0.5 gives 2.
  const int size = sizeA <= 2 ? int(2.0f * sigma + 1.5f) : sizeA;
  ImageT<float> rowKernel(size, 1), columnKernel(1, size);
  fillGaussian1D(rowKernel, sigma);
  fillGaussian1D(columnKernel, sigma);
  const int x0 = sourceA.roiX0(), y0 = sourceA.roiY0(), x1 = sourceA.roiX1(), y1 = sourceA.roiY1();
  const bool active = sourceA.roiActive();
  // The row pass also has to produce the rows above and below the region that the column kernel
  // will read; size 5 adds 2 on each side.
  sourceA.inflateRoi(size >> 1, size >> 1);
  ImageT<uchar> rows;
  correlate8(sourceA, rowKernel, rows);
  sourceA.setRoiCornersUnclamped(x0, y0, x1, y1);
  sourceA.setRoiActive(active);
  sourceA.copyRoiSettings(rows);
  correlate8(rows, columnKernel, outputA);
}

void decimate2(ImageT<uchar>& sourceA, ImageT<uchar>& outputA) {
  if (!sourceA.roiActive()) sourceA.resetRoi();
  const int x0 = std::max(sourceA.roiX0(), 0), y0 = std::max(sourceA.roiY0(), 0);
  const int x1 = std::min(sourceA.roiX1(), sourceA.width() - 1), y1 = std::min(sourceA.roiY1(), sourceA.height() - 1);
  // An odd last column or row is dropped: 7 pixels give 3.
  const int halfWidth = (x1 - x0 + 1) / 2, halfHeight = (y1 - y0 + 1) / 2;
  if (halfWidth < 1 || halfHeight < 1) return;
  outputA.resize(halfWidth, halfHeight);
  outputA.clear();
  // Takes the second pixel of each pair: from x0 = 0, a width of 8 reads columns 1, 3, 5, 7. The
  // last index read is x0 + 2 * halfWidth - 1, which stays within x1.
  for (int j = 0; j < halfHeight; ++j)
    for (int i = 0; i < halfWidth; ++i) *outputA.pixelAddress(i, j) = *sourceA.pixelAddress(x0 + 1 + 2 * i, y0 + 1 + 2 * j);
}

// Returns 1 on success, 0 without a source or with too small a region, and -1 when the level array
// can't be allocated.
int TImagePyramid<uchar, uchar>::allocateLevels(int nA) {
  if (sourceM == nullptr) return 0;
  int width = 0, height = 0;
  workingSize(*sourceM, width, height);
  release();
  // A region under 2 pixels on a side has no level.
  if (std::min(width, height) < 2) {
    maxLevelsM = 0;
    return 0;
  }
  maxLevelsM = levelsForSide(std::min(width, height));
  // A request below 1 or above the maximum gets the maximum.
  const int n = nA < 1 || nA > maxLevelsM ? maxLevelsM : nA;
  levelsM = new (std::nothrow) ImageT<uchar>[std::size_t(n)];
  if (levelsM == nullptr) return -1;
  levelCountM = n;
  for (int i = 0; i < n; ++i) {
    // Shifts round down just as decimate2 does, so sizes agree: 100 x 60 gives 50 x 30, 25 x 15,
    // 12 x 7.
    levelsM[i].resize(width >> (i + 1), height >> (i + 1));
    levelsM[i].clear();
  }
  return 1;
}

int TImagePyramid<uchar, uchar>::build(int nA) {
  const int result = allocateLevels(nA);
  if (result < 1) return result;
  kindM = 0;
  return buildGaussianLevels();
}

int TImagePyramid<uchar, uchar>::buildGaussianLevels() {
  int size = 5;
  float sigma = 1.1f;
  ImageT<uchar> smoothed;
  for (int i = 0; i < levelCountM; ++i) {
    ImageT<uchar>& input = i == 0 ? *sourceM : levelsM[i - 1];
    // Small inputs narrow the kernel; size and sigma carry over to the next level.
    if (size > input.width()) {
      size = input.width();
      sigma = float(input.width()) * 0.25f;
    }
    if (size > input.height()) {
      size = input.height();
      sigma = float(input.height()) * 0.25f;
    }
    if (size < 2) {
      size = 2;
      sigma = 0.5f;
    }
    gaussianSmooth(input, smoothed, size, sigma);
    decimate2(smoothed, levelsM[i]);
  }
  return 1;
}

}  // namespace Nuvx
