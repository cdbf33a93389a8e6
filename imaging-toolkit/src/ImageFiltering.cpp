// Correlation of images with small float kernels, Gaussian line kernels and
// the Gaussian derivative pairs built on them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging-toolkit/GaussianFilters.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

namespace {

// Length of a 1-row or 1-column image, else 0.
int lineLength(const ImageT<float>& kernelA) {
  if (kernelA.height() == 1) return kernelA.width();
  if (kernelA.width() == 1) return kernelA.height();
  return 0;
}

// Slides the kernel window over the source and stores each weighted sum under the window's centre.
// Weights are applied in stored order, without the flip of a true convolution.
template <class T>
void correlateInto(ImageT<T>& sourceA, const ImageT<float>& kernelA, ImageT<float>& outA, bool checkSizeA) {
  bool fresh = false;
  if (!outA.sameSize(sourceA)) {
    outA.allocate(sourceA.width(), sourceA.height());
    fresh = true;
  }
  if (sourceA.isEmpty()) return;
  const int a = kernelA.width(), b = kernelA.height();
  // With checkSizeA an oversized kernel ends the call early. Only a newly allocated output is
  // zeroed here; one that already had the right size keeps its pixels, which is why
  // filterSeparable does its own fill.
  if (checkSizeA && (a > sourceA.width() || b > sourceA.height())) {
    if (fresh) outA.fill(0.0f);
    return;
  }
  KernelScan scan{};
  if (a >= 1 && b >= 1) {
    scan = sourceA.beginKernelScan(a, b);
  } else {
    // An empty kernel writes nothing.
    scan.x0 = scan.y0 = 0;
    scan.x1 = scan.y1 = -1;
  }
  const float* kernel = kernelA.data();
  for (int y = scan.y0; y <= scan.y1; ++y) {
    // Scan coordinates are the window's top left corner, so results land half a kernel right and
    // down: with halfWidth 1, the window at x = 0 writes column 1.
    float* out = outA.pixelAddress(scan.x0 + scan.halfWidth, y + scan.halfHeight);
    for (int x = scan.x0; x <= scan.x1; ++x) {
      float sum = 0.0f;
      for (int j = 0; j < b; ++j) {
        const T* row = sourceA.pixelAddress(x, y + j);
        const float* weights = kernel + std::int64_t(j) * a;
        for (int i = 0; i < a; ++i) sum += weights[i] * float(row[i]);
      }
      *out++ = sum;
    }
  }
  const int w = sourceA.width(), h = sourceA.height();
  // The output's ROI temporarily marks the computed pixels so that the fill clears the rest. For a
  // source 10 wide, scan 0..7 with halfWidth 1 marks columns 1..8. The source's ROI settings must
  // be copied after that fill, not before.
  outA.setRoiCornersUnclamped(std::max(scan.x0 + scan.halfWidth, 0), std::max(scan.y0 + scan.halfHeight, 0),
                              std::min(scan.x1 + scan.halfWidth, w - 1), std::min(scan.y1 + scan.halfHeight, h - 1));
  outA.setRoiActive(true);
  outA.fillOutsideRoi(0.0f);
  sourceA.copyRoiSettings(outA);
}

// Puts the image's ROI back on scope exit, also when a kernel builder throws. It holds a
// reference, so the image must outlive it.
struct SavedRoi {
  explicit SavedRoi(ImageT<uchar>& imageA)
      : image(imageA),
        active(imageA.roiActive()),
        x0(imageA.roiX0()),
        y0(imageA.roiY0()),
        x1(imageA.roiX1()),
        y1(imageA.roiY1()) {}
  ~SavedRoi() {
    image.setRoiCornersUnclamped(x0, y0, x1, y1);
    image.setRoiActive(active);
  }
  SavedRoi(const SavedRoi&) = delete;
  SavedRoi& operator=(const SavedRoi&) = delete;
  ImageT<uchar>& image;
  bool active;
  int x0, y0, x1, y1;
};

// Smooths with the first kernel over the source ROI grown by h, narrows the
// source ROI across the smoothing (vertical when alongX), correlates the
// smoothed image over that ROI with the second kernel, then narrows the
// source ROI along the derivative.
void separablePass(ImageT<uchar>& sourceA, int hA, bool alongXA, const ImageT<float>& smoothA,
                   const ImageT<float>& derivativeA, ImageT<float>& outA, bool outTakesSourceRoiA) {
  sourceA.inflateRoi(hA, hA);
  ImageT<float> smoothed;
  sourceA.correlate(smoothA, smoothed);
  sourceA.shrinkRoi(alongXA ? 0 : hA, alongXA ? hA : 0);
  sourceA.copyRoiSettings(smoothed);
  smoothed.correlate(derivativeA, outA);
  sourceA.shrinkRoi(alongXA ? hA : 0, alongXA ? 0 : hA);
  // Without this copy outA keeps the ROI that correlate took from smoothed, set before the last
  // shrink and so not yet narrowed along the derivative.
  if (outTakesSourceRoiA) sourceA.copyRoiSettings(outA);
}

}  // namespace

template <class T>
void ImageT<T>::makeGaussianLine(float sigmaA)
  requires std::same_as<T, float>
{
  const int n = lineLength(*this);
  if (n == 0) return;
  const float twoSigma2 = 2.0f * (sigmaA * sigmaA);
  // An even length centres between two samples: n = 5 gives 2, n = 4 gives 1.5.
  const double centre = (n - 1) * 0.5;
  // The peak is 1 and the weights are not normalised: n = 5 with sigma 1 gives 0.135, 0.607, 1,
  // 0.607, 0.135. Sigma must not be 0, as it ends up in the divisor.
  for (int i = 0; i < n; ++i) dataM[i] = float(std::exp(-(i - centre) * (i - centre) / twoSigma2));
}

template <class T>
void ImageT<T>::makeGaussianDerivativeLine(float sigmaA)
  requires std::same_as<T, float>
{
  const int n = lineLength(*this);
  // Unlike makeGaussianLine, which returns quietly, this throws when the image is not a line.
  if (n == 0) throw -5;
  const float twoSigma2 = 2.0f * (sigmaA * sigmaA);
  const double centre = (n - 1) * 0.5;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    // Weights are positive before the centre and negative after it, so brightness rising with x or
    // y gives a negative response: n = 3, sigma 1 on 10, 20, 30 gives about -12.1.
    dataM[i] = float(-(i - centre) * std::exp(-(i - centre) * (i - centre) / twoSigma2));
    sum += dataM[i];
  }
  // Subtracting the mean brings the weights' sum to zero, up to rounding, so a flat area gives no
  // response.
  const float mean = sum / float(n);
  for (int i = 0; i < n; ++i) dataM[i] -= mean;
}

template <class T>
void ImageT<T>::correlate(const ImageT<float>& kernelA, ImageT<float>& outA)
  requires std::same_as<T, uchar> || std::same_as<T, float>
{
  correlateInto(*this, kernelA, outA, false);
}

template <class T>
void ImageT<T>::correlateValid(const ImageT<float>& kernelA, ImageT<float>& outA)
  requires std::same_as<T, float> || std::same_as<T, int> || std::same_as<T, uchar>
{
  correlateInto(*this, kernelA, outA, true);
}

template <class T>
void ImageT<T>::filterSeparable(const ImageT<float>& firstA, const ImageT<float>& secondA, ImageT<float>& outA)
  requires std::same_as<T, int> || std::same_as<T, uchar> || std::same_as<T, float>
{
  const bool active = roiActiveM;
  const int x0 = roiX0M, y0 = roiY0M, x1 = roiX1M, y1 = roiY1M;
  // The first kernel's width sets the growth on both axes; a width of 5 grows the ROI by 2.
  const int half = firstA.width() >> 1;
  inflateRoi(half, half);
  ImageT<float> first;
  correlateValid(firstA, first);
  // The second pass has to cover the caller's region, so the ROI is restored before it is copied
  // to the intermediate image.
  setRoiCornersUnclamped(x0, y0, x1, y1);
  roiActiveM = active;
  copyRoiSettings(first);
  first.correlateValid(secondA, outA);
  const bool fits = std::max(firstA.width(), secondA.width()) <= widthM &&
                    std::max(firstA.height(), secondA.height()) <= heightM;
  if (!fits) outA.fill(0.0f);
}

void gaussianGradientPair(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& gxA, ImageT<float>& gyA) {
  // The floor still yields a usable kernel: 0.25 gives n = 2, h = 1, while sigma 2 gives n = 5, h
  // = 2.
  const float sigma = sigmaA < 0.25f ? 0.25f : sigmaA;
  const int n = int(2.0f * sigma + 1.5f), h = n >> 1;
  ImageT<float> row(n, 1), column(1, n);
  SavedRoi saved(sourceA);
  column.makeGaussianLine(sigma);
  row.makeGaussianDerivativeLine(sigma);
  separablePass(sourceA, h, true, column, row, gxA, true);
  // The two buffers swap roles for gy: the row now smooths and the column differentiates.
  row.makeGaussianLine(sigma);
  column.makeGaussianDerivativeLine(sigma);
  separablePass(sourceA, h, false, row, column, gyA, true);
}

void gaussianSecondDerivativePair(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& gxxA, ImageT<float>& gyyA,
                                  int selectorA) {
  // The floor is just large enough for h to reach 1, hence n = 3; sigma 1 gives h = 2, n = 5.
  const float sigma = sigmaA < 0.203f ? 0.203f : sigmaA;
  const int h = int(sigma * 2.464f + 0.5f), n = 2 * h + 1;
  ImageT<float> row(n, 1), column(1, n);
  SavedRoi saved(sourceA);
  // Bit 0 requests gxx and bit 1 gyy, so 3 computes both. An output whose bit is clear is not
  // touched.
  if (selectorA & 1) {
    column.makeGaussianKernel(sigma);
    row.makeGaussianSecondDerivativeKernel(sigma);
    separablePass(sourceA, h, true, column, row, gxxA, false);
  }
  if (selectorA & 2) {
    row.makeGaussianKernel(sigma);
    column.makeGaussianSecondDerivativeKernel(sigma);
    separablePass(sourceA, h, false, row, column, gyyA, false);
  }
}

void gaussianMixedDerivative(ImageT<uchar>& sourceA, float sigmaA, ImageT<float>& outA) {
  // A NaN sigma counts as below the floor; a huge one is bounded before the
  // length becomes an int.
  const float sigma = sigmaA >= 0.203f ? std::min(sigmaA, 1.0e6f) : 0.203f;
  const int h = int(sigma * 2.464f + 0.5f), n = 2 * h + 1;
  ImageT<float> row(n, 1), column(1, n);
  SavedRoi saved(sourceA);
  row.makeGaussianDerivativeLine(sigma);
  column.makeGaussianDerivativeLine(sigma);
  // Both kernels are derivatives here, so alongXA only settles which axis of the ROI is narrowed
  // first.
  separablePass(sourceA, h, true, column, row, outA, true);
}

// The template bodies live in this source file, so other files can link only the pixel types
// listed here. A new type needs a line here as well as a matching requires clause.
template void ImageT<float>::makeGaussianLine(float);
template void ImageT<float>::makeGaussianDerivativeLine(float);
template void ImageT<uchar>::correlate(const ImageT<float>&, ImageT<float>&);
template void ImageT<float>::correlate(const ImageT<float>&, ImageT<float>&);
template void ImageT<float>::correlateValid(const ImageT<float>&, ImageT<float>&);
template void ImageT<int>::correlateValid(const ImageT<float>&, ImageT<float>&);
template void ImageT<int>::filterSeparable(const ImageT<float>&, const ImageT<float>&, ImageT<float>&);
template void ImageT<uchar>::correlateValid(const ImageT<float>&, ImageT<float>&);
template void ImageT<uchar>::filterSeparable(const ImageT<float>&, const ImageT<float>&, ImageT<float>&);
template void ImageT<float>::filterSeparable(const ImageT<float>&, const ImageT<float>&, ImageT<float>&);

}  // namespace Nuvx
