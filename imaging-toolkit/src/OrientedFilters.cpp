/*
 * Closes or smooths byte images with generated kernels that can follow the local direction of the
 * image. Each filter replaces unusable parameters, turns the angle argument into a kernel count
 * and builds a bank of that size. With more than one kernel, a structure tensor over the window
 * picks the bank entry through nearestOrientationIndex. The closing runs a dilation and an erosion
 * on an int copy, while the smoothings write bytes directly and take the rim from the source.
 */
#include "imaging-toolkit/OrientedFilters.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "PixelScan.h"
#include "imaging-toolkit/FilterGenerator.h"
#include "imaging-toolkit/OrientationTensor.h"

namespace Nuvx {

namespace {

constexpr int maxOrientationsC = 180;
constexpr double piDoubleC = 3.141592653589793;

// Element count and angle from the angle argument: -count for a bank; a
// fraction between -1 and 0, or a non-finite angle, counts as one element at 0.
int orientationCount(float& angleA) {
  if (!std::isfinite(angleA)) {
    angleA = 0.0f;
    return 1;
  }
  if (!(angleA < 0.0f)) return 1;
  // The limit is tested before the cast, so a huge negative angle cannot overflow the int. An
  // angle of -12.7 gives 12 kernels and -500 gives 180.
  const int count = angleA <= -float(maxOrientationsC) ? maxOrientationsC : -int(std::trunc(angleA));
  if (count <= 1) {
    angleA = 0.0f;
    return 1;
  }
  return count;
}

// The size of kernel 0 stands for the whole bank, and windows are laid out by it; forEachKernelTap
// cuts the loop down if another kernel is smaller. The index is clamped, so at() always returns a
// kernel when the count is at least 1.
struct KernelBank {
  std::unique_ptr<ImageT<float>[]> kernels;
  int count = 1;
  int width() const { return kernels[0].width(); }
  int height() const { return kernels[0].height(); }
  const ImageT<float>& at(int indexA) const { return kernels[std::clamp(indexA, 0, count - 1)]; }
};

// Kernel i of a bank of count at i x 180 / count degrees (param2 of the
// bank from the caller), or the one kernel of the caller's parameters.
template <class ParamsF>
KernelBank makeBank(int countA, ParamsF paramsA) {
  KernelBank bank;
  bank.count = countA;
  bank.kernels.reset(new ImageT<float>[std::size_t(countA) + 1]);
  // Twelve kernels stand 15 degrees apart, from 0 to 165. 180 is left out because it is the same
  // axis as 0.
  const float step = 180.0f / float(countA);
  for (int i = 0; i < countA; ++i) {
    TFilterGenerator<float> generator;
    paramsA(generator, float(i) * step);
    generator.selectKind(bank.kernels[i]);
  }
  return bank;
}

// The windows of a kw x kh kernel on the image (top-left corners); fn(left, top).
template <class T, class Fn>
bool forEachWindow(ImageT<T>& imageA, int kwA, int khA, KernelScan& scanA, Fn fnA) {
  // The scan goes into the caller's variable before the first callback, because the callbacks
  // capture that variable by reference and read its half sizes to find the window centre.
  scanA = imageA.beginKernelScan(kwA, khA);
  if (scanA.x1 < scanA.x0 || scanA.y1 < scanA.y0) return false;
  for (int top = scanA.y0; top <= scanA.y1; ++top)
    for (int left = scanA.x0; left <= scanA.x1; ++left) fnA(left, top);
  return true;
}

// Kernel positions that lie inside both the window and the kernel.
template <class Fn>
void forEachKernelTap(const ImageT<float>& kernelA, int kwA, int khA, Fn fnA) {
  const int kw = std::min(kwA, kernelA.width()), kh = std::min(khA, kernelA.height());
  for (int j = 0; j < kh; ++j)
    for (int i = 0; i < kw; ++i) fnA(i, j, *kernelA.pixelAddress(i, j));
}

bool bankFits(const KernelBank& bankA, int widthA, int heightA) {
  return bankA.width() >= 1 && bankA.height() >= 1 && bankA.width() <= widthA && bankA.height() <= heightA;
}

// Per window centre: the bank index of the local ridge direction.
void orientationIndices(ImageT<uchar>& sourceA, const KernelBank& bankA, ImageT<int>& indexA) {
  // The directions come from the source once, so the dilation and the erosion use the same kernel
  // at a given centre.
  OrientationTensor tensor;
  tensor.attach(sourceA, 2.0f);
  CordicTable cordic;
  cordic.reset();
  indexA.create(sourceA.width(), sourceA.height());
  KernelScan scan{};
  forEachWindow(sourceA, bankA.width(), bankA.height(), scan, [&](int leftA, int topA) {
    tensor.analyseWindow(leftA, topA, leftA + bankA.width() - 1, topA + bankA.height() - 1);
    *indexA.pixelAddress(leftA + scan.halfWidth, topA + scan.halfHeight) =
        nearestOrientationIndex(tensor, cordic, bankA.count);
  });
}

// One grey dilation (or erosion) pass of the closing, in place.
void closingPass(ImageT<int>& imageA, const KernelBank& bankA, const ImageT<int>* indexA, bool dilateA) {
  // Results go to a separate image because later windows still need the unmodified neighbours.
  ImageT<int> result(imageA.width(), imageA.height());
  const int kw = bankA.width(), kh = bankA.height();
  KernelScan scan{};
  const bool any = forEachWindow(imageA, kw, kh, scan, [&](int leftA, int topA) {
    const int cx = leftA + scan.halfWidth, cy = topA + scan.halfHeight;
    // Starting from the centre pixel means that a dilation never lowers a value and an erosion
    // never raises one, apart from the limits below.
    float h = float(*imageA.pixelAddress(cx, cy));
    const ImageT<float>& kernel = indexA != nullptr ? bankA.at(*indexA->pixelAddress(cx, cy)) : bankA.at(0);
    forEachKernelTap(kernel, kw, kh, [&](int iA, int jA, float wA) {
      // In a bank, a zero marks a position outside the turned element. With a single kernel, zeros
      // take part as flat taps with no offset.
      if (indexA != nullptr && wA == 0.0f) return;
      const float p = float(*imageA.pixelAddress(leftA + iA, topA + jA));
      const float v = dilateA ? p + wA : p - wA;
      if (dilateA ? v > h : v < h) h = v;
    });
    if (dilateA && h > 512.0f) h = 512.0f;
    if (!dilateA && h < 0.0f) h = 0.0f;
    *result.pixelAddress(cx, cy) = scan_detail::truncToInt(h);
  });
  // Without a window nothing was computed, so the image keeps its values instead of receiving the
  // unfilled result.
  if (!any) return;
  // The rim has no window centres of its own, yet the windows of the next pass reach into it, so
  // it must be filled before the swap. Note the argument order: right, left, top, bottom.
  replicateBorder(result, scan.x1 + scan.halfWidth, scan.x0 + scan.halfWidth, scan.y0 + scan.halfHeight,
                  scan.y1 + scan.halfHeight);
  imageA.swap(result);
}


// Shared frame of the two smoothings: output sized and zeroed, the bank's
// kernel per window (by the tensor for a bank), the rim copied from the
// source, output ending with the source's region.
template <class WindowF>
void smoothWithBank(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, const KernelBank& bankA, WindowF windowA) {
  const int kw = bankA.width(), kh = bankA.height();
  std::unique_ptr<OrientationTensor> tensor;
  CordicTable cordic;
  // A single kernel needs neither tensor nor table, so the costly gradients are skipped and index
  // 0 is used throughout.
  if (bankA.count > 1) {
    tensor = std::make_unique<OrientationTensor>();
    tensor->attach(sourceA, 2.0f);
    cordic.reset();
  }
  KernelScan scan{};
  const bool any = forEachWindow(sourceA, kw, kh, scan, [&](int leftA, int topA) {
    int index = 0;
    if (tensor != nullptr && tensor->mode == 0) {
      tensor->analyseWindow(leftA, topA, leftA + kw - 1, topA + kh - 1);
      index = nearestOrientationIndex(*tensor, cordic, bankA.count);
    }
    const int cx = leftA + scan.halfWidth, cy = topA + scan.halfHeight;
    *outputA.pixelAddress(cx, cy) = windowA(bankA.at(index), leftA, topA, *sourceA.pixelAddress(cx, cy));
  });
  // The source's own region is borrowed below to mark the computed rectangle for copyOutsideRoi,
  // so it is saved here and put back afterwards. As the source is changed for a moment, two
  // threads must not smooth the same image object at once.
  const bool roiActive = sourceA.roiActive();
  const int x0 = sourceA.roiX0(), y0 = sourceA.roiY0(), x1 = sourceA.roiX1(), y1 = sourceA.roiY1();
  if (any) {
    const int cx0 = scan.x0 + scan.halfWidth, cy0 = scan.y0 + scan.halfHeight;
    const int cx1 = scan.x1 + scan.halfWidth, cy1 = scan.y1 + scan.halfHeight;
    outputA.setRoi(cx0, cy0, cx1, cy1);
    sourceA.setRoi(cx0, cy0, cx1, cy1);
    sourceA.copyOutsideRoi(outputA);
    sourceA.setRoiActive(roiActive);
    sourceA.setRoiCornersUnclamped(x0, y0, x1, y1);
  } else {
    // No window: every pixel lies outside the computed area.
    std::copy(sourceA.data(), sourceA.dataEnd(), outputA.data());
  }
  // Must come last, since the output still carries the rectangle of window centres as its region.
  sourceA.copyRoiSettings(outputA);
}

}  // namespace

// Maps the tensor's minor axis to the nearest bank entry. With 12 kernels, 100 degrees gives 7
// (105 degrees), while 176 degrees rounds to 12 and wraps to 0. A zero or non-finite axis gives
// entry 0.
int nearestOrientationIndex(const OrientationTensor& tensorA, const CordicTable& cordicA, int countA) {
  const double x = tensorA.minorX, y = tensorA.minorY;
  if (countA <= 1 || !std::isfinite(x) || !std::isfinite(y) || (x == 0.0 && y == 0.0)) return 0;
  // The library function steps in when the table has no entries, for instance after a failed
  // allocation.
  double angle = cordicA.entries != nullptr ? cordicA.atan2(x, y) : std::atan2(y, x);
  angle = std::fmod(angle, piDoubleC);
  // An axis has no sign, and fmod keeps the sign of its input, so -30 degrees must be moved to
  // 150.
  if (angle < 0.0) angle += piDoubleC;
  const int k = int(std::floor(angle * double(countA) / piDoubleC + 0.5));
  return k >= countA ? k - countA : k;
}

void replicateBorder(ImageT<int>& imageA, int rightA, int leftA, int topA, int bottomA) {
  if (imageA.data() == nullptr) return;
  // The rectangle is limited to the image and its region, so pixels outside the region stay as
  // they are.
  const int x0 = std::max(imageA.roiX0(), 0), x1 = std::min(imageA.roiX1(), imageA.width() - 1);
  const int y0 = std::max(imageA.roiY0(), 0), y1 = std::min(imageA.roiY1(), imageA.height() - 1);
  const int left = std::max(leftA, x0), right = std::min(rightA, x1);
  const int top = std::max(topA, y0), bottom = std::min(bottomA, y1);
  if (right < left || bottom < top) return;
  // The sides are filled first: with x0 at 0 and left at 2, columns 0 and 1 take the value of
  // column 2.
  for (int y = top; y <= bottom; ++y) {
    int* row = imageA.pixelAddress(0, y);
    std::fill(row + x0, row + left, row[left]);
    std::fill(row + right + 1, row + x1 + 1, row[right]);
  }
  // These rows copy the already widened top and bottom rows, which also gives the corners their
  // nearest computed value.
  for (int y = y0; y < top; ++y) std::copy(imageA.pixelAddress(x0, top), imageA.pixelAddress(x1 + 1, top), imageA.pixelAddress(x0, y));
  for (int y = bottom + 1; y <= y1; ++y)
    std::copy(imageA.pixelAddress(x0, bottom), imageA.pixelAddress(x1 + 1, bottom), imageA.pixelAddress(x0, y));
}

void closeOriented(int sizeA, ImageT<uchar>& sourceA, ImageT<int>& outputA, float angleA, float axisA, float ratioA,
                   int kindA) {
  if (sizeA < 3) sizeA = 3;
  // The tests are negated so that a parameter that is not a number also falls back to the default.
  if (!(axisA >= 1e-6f)) axisA = 3.0f;
  if (!(ratioA >= 1.0f)) ratioA = 1.0f;
  if (sizeA > sourceA.width() || sizeA > sourceA.height()) return;
  // This may reset angleA to 0 through its reference, and the lambda below reads angleA, so it has
  // to come before makeBank.
  const int count = orientationCount(angleA);
  const KernelBank bank = makeBank(count, [&](TFilterGenerator<float>& generatorA, float bankAngleA) {
    if (count > 1)
      generatorA.setParameters(kindA, sizeA, axisA, axisA / ratioA, bankAngleA, 1.0f, 0.0f);
    else if (angleA < 180.0f)
      generatorA.setParameters(kindA, sizeA, axisA, axisA / ratioA, angleA, 1.0f, 0.0f);
    else if (kindA == 0)
      generatorA.setParameters(0, sizeA, float(sizeA), 1.0f, 45.0f, 1.0f, 0.0f);
    else
      generatorA.setParameters(kindA, sizeA, axisA, axisA, angleA, 1.0f, 0.0f);
  });
  // Kinds that write no element (or one beyond the source) leave output untouched.
  if (!bankFits(bank, sourceA.width(), sourceA.height())) return;
  // An int image leaves room above 255: the dilation may rise to 512 before the erosion brings
  // levels down again.
  sourceA.convertTo(outputA);
  ImageT<int> index;
  if (count > 1) orientationIndices(sourceA, bank, index);
  // Dilation before erosion makes this a closing, which fills dark details smaller than the
  // element; the reverse order would be an opening.
  closingPass(outputA, bank, count > 1 ? &index : nullptr, true);
  closingPass(outputA, bank, count > 1 ? &index : nullptr, false);
}

void smoothOrientedBilateral(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float angleA, int sizeA, float sigma1A,
                             float rangeSigmaA, float ratioA, float rangeUnitA) {
  if (sizeA < 3) sizeA = 3;
  if (!(sigma1A >= 1e-6f)) sigma1A = 3.0f;
  if (!(rangeSigmaA >= 1e-6f)) rangeSigmaA = 0.1f;
  outputA.resize(sourceA.width(), sourceA.height());
  if (outputA.data() == nullptr) return;
  outputA.fill(0);
  // An image smaller than the kernel leaves the output all zero, not a copy of the source.
  if (sourceA.width() < sizeA || sourceA.height() < sizeA) return;
  const int count = orientationCount(angleA);
  const KernelBank bank = makeBank(count, [&](TFilterGenerator<float>& generatorA, float bankAngleA) {
    generatorA.setParameters(2, sizeA, sigma1A, sigma1A / ratioA, count > 1 ? bankAngleA : angleA, 1.0f, 0.0f);
  });
  if (!bankFits(bank, sourceA.width(), sourceA.height())) return;
  const double unit = double(rangeUnitA) * rangeUnitA, sigma = double(rangeSigmaA) * rangeSigmaA;
  // Scales a squared grey difference to the exponent of a Gaussian. With a unit of 255 and a sigma
  // of 0.1, a difference of 25.5 gives -0.5.
  const float k = float(-0.5 / (unit * sigma));
  smoothWithBank(sourceA, outputA, bank, [&](const ImageT<float>& kernelA, int leftA, int topA, uchar centreA) {
    float weights = 0.0f, sum = 0.0f;
    forEachKernelTap(kernelA, bank.width(), bank.height(), [&](int iA, int jA, float hA) {
      const float q = float(*sourceA.pixelAddress(leftA + iA, topA + jA));
      const float d = float((q - float(centreA)) * (q - float(centreA)));
      // A zero difference is handled apart because a range unit of 0 makes k infinite, and the
      // product would not be a number.
      float x = d == 0.0f ? 0.0f : float(d * k);
      // The cubic below turns negative just under -1.59, so the exponent stops there. Distant grey
      // levels thus keep a small positive weight of about 0.004.
      if (!(x >= -1.59f)) x = -1.59f;
      // The cubic Taylor polynomial of exp(x): at -0.5 it gives 0.6042 against the true 0.6065.
      const float e = float((double(x) + 3.0) * x * x * 0.16666666 + (double(x) + 1.0));
      const float w = e * hA;
      weights += w;
      // Summed about the centre, so a constant window gives its level exactly.
      sum += (q - float(centreA)) * w;
    });
    // Weights that sum to zero, below zero or to no number leave the pixel unchanged and avoid the
    // division.
    if (!(weights > 0.0f)) return centreA;
    return scan_detail::clampedByte(std::trunc(double(centreA) + double(sum) / double(weights)));
  });
}

void smoothOriented(ImageT<uchar>& sourceA, ImageT<uchar>& outputA, float angleA, float sigma1A, float ratioA,
                    int kindA) {
  if (!(sigma1A >= 1e-6f)) sigma1A = 3.0f;
  if (kindA != 2 && kindA != 6) kindA = 6;
  outputA.resize(sourceA.width(), sourceA.height());
  if (outputA.data() == nullptr) return;
  outputA.fill(0);
  if (sourceA.width() < 3 || sourceA.height() < 3) return;
  const int count = orientationCount(angleA);
  // A single kernel with an angle of 180 or more gets equal sigmas on both axes, so the ratio has
  // no effect there.
  const float minor = count == 1 && angleA >= 180.0f ? sigma1A : sigma1A / ratioA;
  const KernelBank bank = makeBank(count, [&](TFilterGenerator<float>& generatorA, float bankAngleA) {
    generatorA.setParameters(kindA, 3, sigma1A, minor, count > 1 ? bankAngleA : angleA, 0.0f, 0.0f);
  });
  if (!bankFits(bank, sourceA.width(), sourceA.height())) return;
  smoothWithBank(sourceA, outputA, bank, [&](const ImageT<float>& kernelA, int leftA, int topA, uchar) {
    // A true convolution: the kernel read from its last element backwards.
    const int n = kernelA.count();
    float sum = 0.0f;
    int t = 0;
    forEachKernelTap(kernelA, bank.width(), bank.height(), [&](int iA, int jA, float) {
      // Relies on taps arriving row by row in storage order. With nine elements, tap 0 reads
      // element 8 and tap 4 the centre; skipping a tap would shift all later ones.
      const float h = kernelA.data()[n - 1 - t++];
      sum = float(double(sum) + double(*sourceA.pixelAddress(leftA + iA, topA + jA)) * double(h));
    });
    // There is no division by the summed weights here, so the kernel's own sum sets the output
    // level.
    return scan_detail::clampedByte(std::trunc(double(sum)));
  });
}

}  // namespace Nuvx
