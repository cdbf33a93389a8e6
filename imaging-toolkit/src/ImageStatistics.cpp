// Region and masked statistics, contrast measures, centroids and histogram
// equalisations of ImageT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "PixelScan.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

using scan_detail::forEachStoredRow;
using scan_detail::forEachWorkingRow;

namespace {

template <class T>
float workingSum(const ImageT<T>& imageA) {
  // The total is kept in single precision, so integer sums beyond 16,777,216 may be rounded; about
  // 65,800 pixels of 255 reach that.
  float sum = 0.0f;
  forEachWorkingRow(imageA, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) sum += float(rowA[i]);
  });
  return sum;
}

template <class T>
float storedSum(const ImageT<T>& imageA) {
  float sum = 0.0f;
  forEachStoredRow(imageA, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) sum += float(rowA[i]);
  });
  return sum;
}

// v -> trunc(cumulative(v) / total x 255) through a cumulated histogram.
inline uchar equalized(const HistogramT<int>& histogramA, int valueA) {
  // The histogram has to be cumulated before this is called. The cast drops the fraction: a
  // cumulative share of 0.5 gives 127.
  return uchar(histogramA.Get_CDF(valueA) * 255.0f);
}

}  // namespace

// ---------------------------------------------------------------- sums and means

template <class T>
float ImageT<T>::sumScannedRegion()
  requires ArithmeticPixel<T>
{
  return workingSum(*this);
}

template <class T>
float ImageT<T>::sum()
  requires ArithmeticPixel<T>
{
  float total = 0.0f;
  // Covers the whole buffer whatever the ROI, and leaves the scan cursor at the end of the data.
  for (int i = 0; i < countM; ++i) total += float(dataM[i]);
  scanPosM = scanEndM = dataM + countM;
  return total;
}

template <class T>
float ImageT<T>::sumInRoi()
  requires std::same_as<T, float> || std::same_as<T, uchar>
{
  if constexpr (std::is_same_v<T, float>)
    return storedSum(*this);
  else
    return workingSum(*this);
}

template <class T>
float ImageT<T>::mean()
  requires std::same_as<T, float>
{
  // With an ROI in force the divisor is the ROI's area, and an empty area gives 0. Otherwise the
  // whole buffer is averaged, and an image without pixels gives 0.
  if (roiInForce()) {
    const float area = roiArea();
    return area > 0.0f ? sumInRoi() / area : 0.0f;
  }
  return countM == 0 ? 0.0f : float(double(sum()) / double(std::uint32_t(countM)));
}

// ---------------------------------------------------------------- contrast

template <class T>
float ImageT<T>::contrastMeasure(int kindA, float referenceA)
  requires ArithmeticPixel<T>
{
  constexpr bool floatImage = std::is_floating_point_v<T>;
  switch (kindA) {
    // Standard deviation over mean. As in the next two kinds, a denominator that is not positive
    // gives 0 instead of a division.
    case 0: {
      if (!floatImage && roiArea() <= 0.0f) return 0.0f;
      float mean = 0.0f;
      const float variance = varianceAndMean(mean);
      return mean > 0.0f ? std::sqrt(variance) / mean : 0.0f;
    }
    case 1: {
      float mean = 0.0f;
      const float deviation = meanAbsDeviationInRoi(mean);
      return mean > 0.0f ? deviation / mean : 0.0f;
    }
    // Spread over sum of the extremes: a maximum of 200 and a minimum of 50 give 150 / 250 = 0.6.
    case 2: {
      const float high = float(maxInRoi()), low = float(minInRoi());
      return high + low > 0.0f ? (high - low) / (high + low) : 0.0f;
    }
    // Mean distance from the reference, relative to the reference: pixels 90 and 110 against 100
    // give 20 / 200 = 0.1.
    case 3: {
      float distance = 0.0f;
      int visited = 0;
      forEachWorkingRow(*this, [&](T* rowA, int lengthA, int, int) {
        for (int i = 0; i < lengthA; ++i) distance += std::fabs(float(rowA[i]) - referenceA);
        visited += lengthA;
      });
      const float divisor = float(visited) * referenceA;
      if (visited > 0 && referenceA > 0.0f) return distance / divisor;
      // With no pixels or a reference that is not positive, float images return the undivided
      // distance and integer images 0.
      return floatImage ? distance : 0.0f;
    }
    default:
      return 0.0f;
  }
}

// ---------------------------------------------------------------- masked statistics

template <class T>
int ImageT<T>::maskedCountInRoi(const ImageT<uchar>& maskA) const
  requires ArithmeticPixel<T>
{
  int counted = 0;
  // The rows walked are the mask's, but the corners are this image's. They are used whether or not
  // the ROI is active, so they have to be set before the call.
  scan_detail::forEachRowOf(maskA, roiX0M, roiY0M, roiX1M, roiY1M, [&](uchar* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) counted += rowA[i] != 0 ? 1 : 0;
  });
  return counted;
}

template <class T>
float ImageT<T>::maskedMeanVariance(const ImageT<uchar>& maskA, float& meanA)
  requires std::same_as<T, uchar>
{
  float sum = 0.0f, squares = 0.0f;
  forEachWorkingRow(*this, [&](uchar* rowA, int lengthA, int x0A, int yA) {
    // A mask may be smaller than the image: rows below it are skipped here, and the inner loop
    // stops at its right edge. The null test has to come before the mask's address is taken.
    if (yA >= maskA.height() || maskA.data() == nullptr) return;
    const uchar* mask = maskA.pixelAddress(x0A, yA);
    for (int i = 0; i < lengthA && x0A + i < maskA.width(); ++i)
      if (mask[i] != 0) {
        const float v = float(rowA[i]);
        sum += v;
        squares += v * v;
      }
  });
  const int n = maskedCountInRoi(maskA);
  if (n <= 0) {
    // With no masked pixel counted there is nothing to divide by, so the plain sum goes out as the
    // mean and the variance is 0.
    meanA = sum;
    return 0.0f;
  }
  meanA = sum / float(n);
  // Mean of squares minus square of the mean: 2 and 4 give 20 / 2 - 9 = 1. Rounding can push a
  // nearly flat region slightly below 0, and the clamp keeps the square root in maskedStdDevInRoi
  // from becoming NaN.
  const float variance = squares / float(n) - meanA * meanA;
  return variance > 0.0f ? variance : 0.0f;
}

template <class T>
float ImageT<T>::maskedStdDevInRoi(const ImageT<uchar>& maskA, float& meanA)
  requires std::same_as<T, uchar>
{
  return std::sqrt(maskedMeanVariance(maskA, meanA));
}

// ---------------------------------------------------------------- regions

template <class T>
void ImageT<T>::boundingBoxAbove(float thresholdA)
  requires std::same_as<T, float>
{
  // The box starts inside out so that the first hit sets all four corners. Hits at (3, 5) and (7,
  // 2) give x 3..7 and y 2..5. With no pixel strictly above the threshold the box stays inverted,
  // with x0 at the width and x1 at 0, and is still made active, so callers must expect it.
  roiX0M = widthM;
  roiY0M = heightM;
  roiX1M = roiY1M = 0;
  for (int y = 0; y < heightM; ++y)
    for (int x = 0; x < widthM; ++x)
      if (double(dataM[std::int64_t(y) * widthM + x]) > double(thresholdA)) {
        roiX0M = std::min(roiX0M, x);
        roiX1M = std::max(roiX1M, x);
        roiY0M = std::min(roiY0M, y);
        roiY1M = std::max(roiY1M, y);
      }
  roiActiveM = true;
  scanPosM = dataM + countM;
}

template <class T>
void ImageT<T>::nonZeroCentroid(float& xA, float& yA)
  requires std::same_as<T, uchar>
{
  float sumX = 0.0f, sumY = 0.0f;
  int counted = 0;
  forEachStoredRow(*this, [&](uchar* rowA, int lengthA, int x0A, int yRowA) {
    for (int i = 0; i < lengthA; ++i)
      if (rowA[i] != 0) {
        // Each nonzero pixel counts once, whatever its value, in image coordinates: (2, 1) and (4,
        // 3) give the centroid (3, 2).
        sumX += float(x0A + i);
        sumY += float(yRowA);
        ++counted;
      }
  });
  if (counted == 0) {
    // No pixel to average: the region's centre.
    xA = float(0.5 * (double(roiX0M) + double(roiX1M)));
    yA = float(0.5 * (double(roiY0M) + double(roiY1M)));
    return;
  }
  xA = sumX / float(counted);
  yA = sumY / float(counted);
}

template <class T>
void ImageT<T>::accumulateHistogram(HistogramT<int>* histogramA) const
  requires std::same_as<T, int> || std::same_as<T, uchar>
{
  // Counts are added to what the histogram already holds, so a caller that reuses one clears it
  // between regions, as equalizeTiles does. A null histogram is ignored.
  if (histogramA == nullptr) return;
  forEachStoredRow(*this, [&](T* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) histogramA->add(int(rowA[i]));
  });
}

// ---------------------------------------------------------------- equalisation

template <class T>
void ImageT<T>::equalize()
  requires std::same_as<T, float>
{
  const auto histogram = intHistogram(*this);
  float levels[256];
  // Levels for the 256 usual bins are tabulated once, and values outside them are looked up one by
  // one. The results stay fractional, unlike those of equalized().
  for (int k = 0; k < 256; ++k) levels[k] = histogram->Get_CDF(k) * 255.0f;
  for (int i = 0; i < countM; ++i) {
    const int bin = scan_detail::truncToInt(dataM[i]);
    dataM[i] = bin >= 0 && bin <= 255 ? levels[bin] : histogram->Get_CDF(bin) * 255.0f;
  }
}

template <class T>
void ImageT<T>::equalizeGlobal()
  requires std::same_as<T, uchar>
{
  // The counts are complete before the first pixel is overwritten, so the image can be remapped in
  // place.
  const auto counts = histogram(*this);
  for (int i = 0; i < countM; ++i) dataM[i] = equalized(*counts, dataM[i]);
}

template <class T>
void ImageT<T>::equalizeTiles(int sideA)
  requires std::same_as<T, uchar>
{
  if (dataM == nullptr || sideA < 1) return;
  int x0 = 0, y0 = 0, x1 = widthM - 1, y1 = heightM - 1;
  if (roiActiveM) {
    x0 = roiX0M;
    y0 = roiY0M;
    x1 = roiX1M;
    y1 = roiY1M;
  }
  HistogramT<int> counts;
  // The bound admits whole tiles only, since y + sideA - 1 must not pass y1. A region 10 wide with
  // side 4 has tiles at 0 and 4, and columns 8 and 9 keep their values. The 64-bit counters keep
  // the step from overflowing near the int limit.
  for (std::int64_t y = y0; y < std::int64_t(y1) - sideA + 2; y += sideA)
    for (std::int64_t x = x0; x < std::int64_t(x1) - sideA + 2; x += sideA) {
      // Making the tile the ROI confines both the counting and the rewriting below to it.
      setRoi(std::max(int(x), 0), std::max(int(y), 0), int(x + sideA - 1), int(y + sideA - 1));
      accumulateHistogram(&counts);
      counts.computeCumulative();
      forEachStoredRow(*this, [&](uchar* rowA, int lengthA, int, int) {
        for (int i = 0; i < lengthA; ++i) rowA[i] = equalized(counts, rowA[i]);
      });
      counts.clear();
    }
  // The last tile is still the ROI at this point, so the region that was tiled is set again.
  setRoi(x0, y0, x1, y1);
}

template <class T>
void ImageT<T>::equalizeLocal(int sideA)
  requires std::same_as<T, uchar>
{
  if (dataM == nullptr) return;
  // The window is 2 * half + 1 on a side, so sides 8 and 9 both give 9.
  const int half = sideA / 2;
  // Pixels outside the working region keep their values.
  ImageT result;
  // Results go to a second image because later windows must still count the original values of
  // pixels already handled.
  result.create_woinit(1, widthM, heightM);
  if (result.dataM == nullptr) return;
  std::copy(dataM, dataM + countM, result.dataM);
  const bool active = roiActiveM;
  const int x0 = roiX0M, y0 = roiY0M, x1 = roiX1M, y1 = roiY1M;
  HistogramT<int> counts;
  auto equalizeRow = [&](uchar* rowA, int lengthA, int xStartA, int yA) {
    for (int i = 0; i < lengthA; ++i) {
      const int x = xStartA + i;
      // The histogram is rebuilt from scratch for each pixel, so the cost grows with the window's
      // area.
      setRoi(x - half, yA - half, x + half, yA + half);
      accumulateHistogram(&counts);
      counts.computeCumulative();
      *result.pixelAddress(x, yA) = equalized(counts, rowA[i]);
      counts.clear();
    }
  };
  // The rows are listed before the ROI moves through its windows.
  struct Row {
    uchar* row;
    int length, x, y;
  };
  std::vector<Row> rows;
  // The listed pointers refer to this image's buffer, which must stay in place until the swap
  // below.
  forEachWorkingRow(*this, [&](uchar* rowA, int lengthA, int xA, int yA) { rows.push_back({rowA, lengthA, xA, yA}); });
  for (const Row& row : rows) equalizeRow(row.row, row.length, row.x, row.y);
  swap(result);
  // The ROI is restored after the swap, so that neither the swap nor the last window can leave its
  // own settings behind.
  roiActiveM = active;
  setRoiCornersUnclamped(x0, y0, x1, y1);
}

template <class T>
void ImageT<T>::suppressBelowPercentile(float fractionA)
  requires std::same_as<T, float>
{
  HistogramT<int> counts;
  counts.addImage(*this);
  counts.computeCumulative();
  clampRange(float(counts.percentileBin(fractionA)), 255.0f, 0.0f, 255.0f);
}

template <class T>
float ImageT<T>::stretchContrastLog(float xA)
  requires std::same_as<T, uchar>
{
  double total = 0.0;
  std::int64_t n = 0;
  forEachWorkingRow(*this, [&](uchar* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i) total += rowA[i];
    n += lengthA;
  });
  // Splits the region at its mean m, then averages the two sides as lo and hi; pixels equal to m
  // count as high.
  const double m = n > 0 ? total / double(n) : 0.0;
  double lowSum = 0.0, highSum = 0.0;
  std::int64_t lowCount = 0, highCount = 0;
  forEachWorkingRow(*this, [&](uchar* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i)
      if (rowA[i] < m) {
        lowSum += rowA[i];
        ++lowCount;
      } else {
        highSum += rowA[i];
        ++highCount;
      }
  });
  const double lo = lowCount > 0 ? lowSum / double(lowCount) : 0.0;
  const double hi = highCount > 0 ? highSum / double(highCount) : 0.0;
  // The room left towards black and white limits the stretch s. The smaller room is used if it is
  // at least 4, else the larger if that is, else 1. For lo = 41 and hi = 154 the rooms are 2 and
  // 5, so s is 5.
  const double roomBelow = (lo - 1.0) / 20.0, roomAbove = (255.0 - hi - 1.0) / 20.0;
  double s = 1.0;
  if (std::min(roomBelow, roomAbove) >= 4.0)
    s = std::min(roomBelow, roomAbove);
  else if (std::max(roomBelow, roomAbove) >= 4.0)
    s = std::max(roomBelow, roomAbove);
  // Below -2 no pixel changes. The value returned is the setting that gives a gain of exactly 1,
  // as 10^e - 1 is then 9 / s.
  if (xA < -2.0f) return float(0.5 * std::log10(9.0 / s + 1.0));
  double e = 0.0;
  if (xA < 0.0f) {
    // Negative settings from -2 up choose the gain themselves: e is solved so that the gain equals
    // q, which is 1.25 for s = 5. Below -1 the setting is only reported; from -1 up it is also
    // applied.
    const double q = std::max(s * 0.25, 1.0);
    e = std::log10(9.0 * q / s + 1.0);
    if (xA < -1.0f) return float(0.5 * e);
  } else {
    // A setting of 0 gives gain 0, which flattens the region to its mean, and 0.5 gives e = 1 and
    // a gain of s.
    e = std::clamp(2.0 * double(xA), 0.0, 10.0);
  }
  const double gain = s * (std::pow(10.0, e) - 1.0) / 9.0;
  // Values are stretched around the mean, which stays put: with gain 1.25 and m = 100, 120 becomes
  // 125. Clamping has to come before the cast to a byte.
  forEachWorkingRow(*this, [&](uchar* rowA, int lengthA, int, int) {
    for (int i = 0; i < lengthA; ++i)
      rowA[i] = uchar(std::clamp(double(rowA[i]) * gain + (1.0 - gain) * m, 0.0, 255.0));
  });
  // Returned on the same scale as a non-negative xA, so callers can see which setting was applied.
  return float(0.5 * e);
}

// ---------------------------------------------------------------- instances

template float ImageT<float>::sumScannedRegion();
template float ImageT<uchar>::sumScannedRegion();
template float ImageT<int>::sumScannedRegion();
template float ImageT<float>::sum();
template float ImageT<uchar>::sum();
template float ImageT<float>::sumInRoi();
template float ImageT<uchar>::sumInRoi();
template float ImageT<float>::mean();
template float ImageT<float>::contrastMeasure(int, float);
template float ImageT<int>::contrastMeasure(int, float);
template float ImageT<uchar>::contrastMeasure(int, float);
// Listed for uchar and float only; an int image needs its own line here before other source files
// can link to this method.
template int ImageT<uchar>::maskedCountInRoi(const ImageT<uchar>&) const;
template int ImageT<float>::maskedCountInRoi(const ImageT<uchar>&) const;
template float ImageT<uchar>::maskedMeanVariance(const ImageT<uchar>&, float&);
template float ImageT<uchar>::maskedStdDevInRoi(const ImageT<uchar>&, float&);
template void ImageT<float>::boundingBoxAbove(float);
template void ImageT<uchar>::nonZeroCentroid(float&, float&);
template void ImageT<int>::accumulateHistogram(HistogramT<int>*) const;
template void ImageT<uchar>::accumulateHistogram(HistogramT<int>*) const;
template void ImageT<float>::equalize();
template void ImageT<uchar>::equalizeGlobal();
template void ImageT<uchar>::equalizeTiles(int);
template void ImageT<uchar>::equalizeLocal(int);
template void ImageT<float>::suppressBelowPercentile(float);
template float ImageT<uchar>::stretchContrastLog(float);

}  // namespace Nuvx
