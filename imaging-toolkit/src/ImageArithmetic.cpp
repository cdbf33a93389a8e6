// Element-wise operations, range normalisation, masked fills, region copies
// and the angle map of ImageT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PixelScan.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

using scan_detail::forEachStoredRow;
using scan_detail::forEachWorkingRow;
using scan_detail::MinMax;

namespace {

// Min and max of f(v) over the stored ROI rectangle or the working region.
template <class T, class F>
MinMax minMaxOf(const ImageT<T>& imageA, bool storedA, F&& fA) {
  // The range keeps the float results of fA widened to double, so range.lo can be subtracted later
  // without further rounding.
  MinMax range;
  auto row = [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) range.take(double(fA(rowA[i])));
  };
  // The flag has to match the way the caller writes: true goes with mapStored, false with
  // mapWorking. Otherwise the range would come from other pixels than those being rescaled.
  if (storedA)
    forEachStoredRow(imageA, row);
  else
    forEachWorkingRow(imageA, row);
  return range;
}

template <class T, class F>
void mapStored(ImageT<T>& imageA, F&& mapA) {
  forEachStoredRow(imageA, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) rowA[i] = mapA(rowA[i]);
  });
}

float identity(float vA) { return vA; }
float expOf(float vA) { return float(std::exp(double(vA))); }
// The added 1 maps pixel 0 to 0; pixels must be above -1 for a finite result.
float logOfNext(float vA) { return std::log(vA + 1.0f); }

template <class T, class F>
void mapWorking(ImageT<T>& imageA, F&& mapA) {
  forEachWorkingRow(imageA, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) rowA[i] = mapA(rowA[i]);
  });
}

}  // namespace

// ---------------------------------------------------------------- element-wise

template <class T>
void ImageT<T>::addScalar(const float& valueA)
  requires std::same_as<T, float>
{
  // The sum is formed in double and rounded once. valueA is a reference read again for every
  // pixel, so it must not refer to a pixel of this image.
  mapWorking(*this, [&](float vA) { return float(double(vA) + double(valueA)); });
}

template <class T>
void ImageT<T>::multiplyScalar(const float& valueA)
  requires std::same_as<T, float>
{
  mapWorking(*this, [&](float vA) { return float(double(vA) * double(valueA)); });
}

template <class T>
void ImageT<T>::divideBy(float divisorA)
  requires std::same_as<T, float>
{
  // A zero divisor is not filtered out: pixels become infinite, or NaN where they were 0.
  mapWorking(*this, [&](float vA) { return float(double(vA) / double(divisorA)); });
}

template <class T>
void ImageT<T>::applyCos()
  requires std::same_as<T, float>
{
  mapWorking(*this, [](float vA) { return float(std::cos(double(vA))); });
}

template <class T>
void ImageT<T>::applySin()
  requires std::same_as<T, float>
{
  mapWorking(*this, [](float vA) { return float(std::sin(double(vA))); });
}

template <class T>
void ImageT<T>::subtract(const ImageT& otherA)
  requires std::same_as<T, float>
{
  // Subtracting an image from itself gives 0 even for infinite or NaN pixels, where the arithmetic
  // would give NaN.
  if (&otherA == this) {
    mapWorking(*this, [](float) { return 0.0f; });
    return;
  }
  if (otherA.dataM == nullptr) return;
  forEachWorkingRow(*this, [&](float* rowA, int lengthA, int x0A, int yA) {
    // The position is computed with this image's width and used for both buffers, so pixels
    // correspond only if the widths agree. The test against countM stops at the end of a shorter
    // image.
    const std::int64_t at = std::int64_t(yA) * widthM + x0A;
    for (int i = 0; i < lengthA && at + i < otherA.countM; ++i) rowA[i] -= otherA.dataM[at + i];
  });
}

template <class T>
void ImageT<T>::addImage(const ImageT& otherA)
  requires std::same_as<T, int>
{
  if (otherA.dataM == nullptr) return;
  forEachWorkingRow(*this, [&](int* rowA, int lengthA, int x0A, int yA) {
    const std::int64_t at = std::int64_t(yA) * widthM + x0A;
    // Adding as unsigned makes an overflow wrap, 2147483647 + 1 to -2147483648, where signed
    // addition would be undefined.
    for (int i = 0; i < lengthA && at + i < otherA.countM; ++i)
      rowA[i] = int(std::uint32_t(rowA[i]) + std::uint32_t(otherA.dataM[at + i]));
  });
}

template <class T>
void ImageT<T>::divideByScalar(const float& valueA)
  requires std::same_as<T, int>
{
  // The quotient loses its fraction towards zero: 7 / 2 gives 3 and -7 / 2 gives -3.
  mapWorking(*this, [&](int vA) { return scan_detail::truncToInt(double(float(vA)) / double(valueA)); });
}

template <class T>
void ImageT<T>::clampRange(float loA, float hiA, float belowA, float aboveA)
  requires std::same_as<T, float>
{
  // Out-of-range pixels take separate replacement values, not the limits. With limits 10 and 20
  // and replacements 0 and 255, 5 becomes 0, 25 becomes 255, and 10 and 20 stay.
  mapWorking(*this, [&](float vA) { return vA < loA ? belowA : (vA > hiA ? aboveA : vA); });
}

template <class T>
ImageT<T>& ImageT<T>::invertImage()
  requires std::same_as<T, uchar>
{
  mapWorking(*this, [](uchar vA) { return uchar(255.0 - double(vA)); });
  return *this;
}

template <class T>
void ImageT<T>::fillWhereMaskZero(const ImageT<uchar>& maskA, T valueA)
  requires ArithmeticPixel<T>
{
  // Pixels are paired by buffer position and the ROI is ignored; the shorter of the two images
  // ends the loop.
  const int n = std::min(countM, maskA.count());
  for (int i = 0; i < n; ++i)
    if (maskA.data()[i] == 0) dataM[i] = valueA;
}

// ---------------------------------------------------------------- range normalisation

template <class T>
void ImageT<T>::stretchToRange(float loA, float hiA)
  requires std::same_as<T, float>
{
  const MinMax range = minMaxOf(*this, false, identity);
  const float spread = float(range.hi) - float(range.lo);
  // An almost constant region would mean dividing by nearly zero, so it is set to loA as a whole.
  if (spread < 1e-6f) {
    mapWorking(*this, [&](float) { return loA; });
    return;
  }
  const float scale = float(double(hiA) - double(loA)) / spread;
  // Stretching 10..30 to 0..1 uses scale 0.05, so 15 becomes 0.25.
  mapWorking(*this, [&](float vA) { return float((double(vA) - range.lo) * double(scale) + double(loA)); });
}

template <class T>
void ImageT<T>::stretchExpToRange(float loA, float hiA)
  requires std::same_as<T, float>
{
  const MinMax range = minMaxOf(*this, false, expOf);
  const float spread = float(range.hi) - float(range.lo);
  if (spread < 1e-6f) {
    mapWorking(*this, [&](float) { return loA; });
    return;
  }
  const float scale = float(double(hiA) - double(loA)) / spread;
  // expOf is applied again here with the same rounding as in the range scan, so the smallest pixel
  // lands exactly on loA. Pixels 0, 0.5 and 1 stretched to 0..1 give 0, about 0.38 and 1.
  mapWorking(*this, [&](float vA) { return float(double(loA) + (double(expOf(vA)) - range.lo) * double(scale)); });
}

template <class T>
void ImageT<T>::stretchTo255()
  requires std::same_as<T, int>
{
  const MinMax range = minMaxOf(*this, false, [](int vA) { return float(vA); });
  const float lo = float(range.lo);
  const float spread = float(range.hi) - lo;
  if (spread < 1e-6f) {
    mapWorking(*this, [](int) { return 0; });
    return;
  }
  const double scale = 255.0 / double(spread);
  // The pixel passes through float as the range did, so the minimum gives exactly 0. For pixels
  // 100..300, 150 becomes 50 * 1.275 = 63.75, stored as 63.
  mapWorking(*this, [&](int vA) { return scan_detail::truncToInt(double(float(vA) - lo) * scale); });
}

// Differs from stretchToRange in two ways: it measures and rewrites the stored ROI rectangle, and
// its upper limit comes first in the argument list.
template <class T>
void ImageT<T>::normaliseRange(float highA, float lowA)
  requires std::same_as<T, float>
{
  const MinMax range = minMaxOf(*this, true, identity);
  const float spread = float(range.hi) - float(range.lo);
  if (spread < 1e-6f) {
    mapStored(*this, [&](float) { return lowA; });
    return;
  }
  const float k = float((double(highA) - double(lowA)) / double(spread));
  mapStored(*this, [&](float vA) { return float((double(vA) - range.lo) * double(k) + double(lowA)); });
}

template <class T>
void ImageT<T>::normaliseLogRange(float highA, float lowA)
  requires std::same_as<T, float>
{
  const MinMax range = minMaxOf(*this, false, logOfNext);
  const float spread = float(range.hi) - float(range.lo);
  if (spread < 1e-6f) {
    mapWorking(*this, [&](float) { return lowA; });
    return;
  }
  // Equal ratios of v + 1 become equal steps: pixels 0, 9 and 99 mapped to 0..1 give 0, 0.5 and 1.
  const float factor = float((double(highA) - double(lowA)) / double(spread));
  mapWorking(*this,
             [&](float vA) { return float(double(lowA) + (double(logOfNext(vA)) - range.lo) * double(factor)); });
}

// ---------------------------------------------------------------- copies and maps

template <class T>
void ImageT<T>::copyRoiFrom(ImageT& sourceA)
  requires std::same_as<T, uchar>
{
  if (sourceA.dataM == nullptr || dataM == nullptr || sourceA.roiY1M < sourceA.roiY0M) return;
  // Columns and rows of the block that lie inside both images.
  const int c0 = std::max({0, -sourceA.roiX0M, -roiX0M});
  // c0 and c1 are offsets from both ROI corners, with c1 exclusive. If the source ROI starts at x
  // = -2 and this one at 5, c0 is 2 and source column 0 goes to column 7.
  const int c1 = std::min({sourceA.roiWidth(), sourceA.widthM - sourceA.roiX0M, widthM - roiX0M});
  const int r0 = std::max({0, -sourceA.roiY0M, -roiY0M});
  const int r1 = std::min({sourceA.roiHeight(), sourceA.heightM - sourceA.roiY0M, heightM - roiY0M});
  // Testing c0 < c1 here keeps a negative length from reaching memcpy when no column is shared.
  for (int r = r0; c0 < c1 && r < r1; ++r)
    std::memcpy(pixelAddress(roiX0M + c0, roiY0M + r), sourceA.pixelAddress(sourceA.roiX0M + c0, sourceA.roiY0M + r),
                std::size_t(c1 - c0));
  // Both images have their scan position moved to the ROI start, which is why the source is not
  // const. A corner outside its image leaves that position as it was.
  if (sourceA.isInside(sourceA.roiX0M, sourceA.roiY0M)) sourceA.scanPosM = sourceA.roiBegin();
  if (isInside(roiX0M, roiY0M)) scanPosM = roiBegin();
}

template <class T>
void ImageT<T>::copyOutsideRoi(ImageT& dstA) const
  requires std::same_as<T, uchar>
{
  // Without an active ROI, or with one covering the whole image, there is no outside to copy, and
  // dstA is not even resized.
  if (dataM == nullptr || &dstA == this || !roiActiveM || roiIsWhole()) return;
  if (!sameSize(dstA)) dstA.resize(widthM, heightM);
  if (dstA.dataM == nullptr) return;
  // right is exclusive. For width 10 and an ROI of 3..6, left is 3 and right is 7, so columns 0..2
  // and 7..9 are copied and the middle of dstA is not written.
  const int left = std::clamp(roiX0M, 0, widthM), right = std::clamp(roiX1M + 1, left, widthM);
  for (int y = 0; y < heightM; ++y) {
    const uchar* from = pixelAddress(0, y);
    uchar* to = dstA.pixelAddress(0, y);
    if (y < roiY0M || y > roiY1M || left >= right) {
      std::memcpy(to, from, std::size_t(widthM));
    } else {
      std::memcpy(to, from, std::size_t(left));
      std::memcpy(to + right, from + right, std::size_t(widthM - right));
    }
  }
}

template <class T>
void ImageT<T>::assignCopy(int widthA, int heightA, const T* bufferA)
  requires std::same_as<T, uchar>
{
  // bufferA must hold at least widthA * heightA bytes and should not point into this image, whose
  // storage may be replaced before the copy. A null buffer only allocates.
  allocate(widthA, heightA);
  if (dataM != nullptr && bufferA != nullptr) std::memcpy(dataM, bufferA, std::size_t(countM));
}

template <class T>
void ImageT<T>::atan2Map(const ImageT& xA, const ImageT& yA)
  requires std::same_as<T, float>
{
  // The result takes its size from xA; if yA differs in size, the call stops after that without
  // computing angles.
  if (!sameSize(xA)) {
    freeBuffer();
    create(xA.widthM, xA.heightM);
  }
  if (dataM == nullptr || yA.dataM == nullptr || !yA.sameSize(xA)) return;
  forEachStoredRow(xA, [&](float* rowA, int lengthA, int x0A, int yRowA) {
    const float* ys = yA.pixelAddress(x0A, yRowA);
    float* out = pixelAddress(x0A, yRowA);
    // Angles are in radians from -pi to pi: x = 0 with y = 1 gives about 1.571. Only the rows and
    // columns of xA's ROI are written.
    for (int i = 0; i < lengthA; ++i) out[i] = float(std::atan2(double(ys[i]), double(rowA[i])));
  });
}

template <class T>
void ImageT<T>::setRoiFromTwo(int rightA, int bottomA) {
  roiActiveM = true;
  // The region starts at (2, 2) and its right and bottom edges are inclusive, cut to the last
  // pixel. An image less than 3 pixels wide or high therefore gets an empty ROI.
  roiX0M = roiY0M = 2;
  roiX1M = std::min(rightA, widthM - 1);
  roiY1M = std::min(bottomA, heightM - 1);
}

template <class T, template <class> class Base>
void ImagePadT<T, Base>::assignFrom(const ImageT<uchar>& srcA)
  requires std::same_as<T, int>
{
  // A borrowed buffer of the wrong size is let go before the conversion; one of the right size is
  // kept and filled in place.
  if (this->countM != srcA.count() && !this->ownsDataM) destroy();
  const T* before = this->dataM;
  srcA.convertTo(*this);
  // A changed pointer shows that convertTo allocated a new buffer, which this image must then own.
  // With the same pointer the ownership stays as it was, so a borrowed buffer is not claimed.
  if (this->dataM != before) this->ownsDataM = true;
}

template <class T, template <class> class Base>
void ImagePadT<T, Base>::assignFrom(const ImagePadT<uchar>& srcA)
  requires std::same_as<T, int>
{
  // The cast selects the ImageT overload; without it this function would call itself without end.
  assignFrom(static_cast<const ImageT<uchar>&>(srcA));
  padValueM = srcA.padValue();
}

// ---------------------------------------------------------------- instances

template void ImagePadT<int>::assignFrom(const ImageT<uchar>&);
template void ImagePadT<int>::assignFrom(const ImagePadT<uchar>&);

// These templates are defined only in this source, so each combination of method and pixel type
// used elsewhere needs a line here to link.
template void ImageT<float>::addScalar(const float&);
template void ImageT<float>::multiplyScalar(const float&);
template void ImageT<float>::divideBy(float);
template void ImageT<float>::applyCos();
template void ImageT<float>::applySin();
template void ImageT<float>::subtract(const ImageT&);
template void ImageT<int>::addImage(const ImageT&);
template void ImageT<int>::divideByScalar(const float&);
template void ImageT<float>::clampRange(float, float, float, float);
template ImageT<uchar>& ImageT<uchar>::invertImage();
template void ImageT<uchar>::fillWhereMaskZero(const ImageT<uchar>&, uchar);
template void ImageT<int>::fillWhereMaskZero(const ImageT<uchar>&, int);
template void ImageT<float>::fillWhereMaskZero(const ImageT<uchar>&, float);
template void ImageT<float>::stretchToRange(float, float);
template void ImageT<float>::stretchExpToRange(float, float);
template void ImageT<int>::stretchTo255();
template void ImageT<float>::normaliseRange(float, float);
template void ImageT<float>::normaliseLogRange(float, float);
template void ImageT<uchar>::copyRoiFrom(ImageT&);
template void ImageT<uchar>::copyOutsideRoi(ImageT&) const;
template void ImageT<uchar>::assignCopy(int, int, const uchar*);
template void ImageT<float>::atan2Map(const ImageT&, const ImageT&);
template void ImageT<uchar>::setRoiFromTwo(int, int);
template void ImageT<float>::setRoiFromTwo(int, int);
template void ImageT<int>::setRoiFromTwo(int, int);

}  // namespace Nuvx
