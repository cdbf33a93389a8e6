/*
 * Resizes byte images by scale factors or to given sides. Size and scale are settled first, and a
 * failure there returns false before the destination is touched. Each destination pixel is then
 * mapped back to a source position, whose whole and fractional parts go to a sampler that picks or
 * blends nearby pixels. One entry reads the source directly and chooses its method from the
 * scales; the other reads a padded copy of the working region and lets the caller choose the
 * method.
 */
#include "imaging-toolkit/ImageResampling.h"

#include <algorithm>

#include "SamplingSupport.h"
#include "imaging-toolkit/OrderingMachine.h"

namespace Nuvx {

namespace {


// Fills the destination: pixel (j, i) from the position (j / sx, i / sy)
// through the sampler, which gets floor and fraction of both coordinates.
template <class Sample>
void sampleGrid(ImageT<uchar>& destinationA, float sxA, float syA, int limitXA, int limitYA, const Sample& sampleA) {
  for (int i = 0; i < destinationA.height(); ++i) {
    const float fy = sampling::boundedPosition(float(i) / syA, limitYA);
    const float yFloor = std::floor(fy);
    uchar* row = destinationA.pixelAddress(0, i);
    for (int j = 0; j < destinationA.width(); ++j) {
      // Dividing by the scale maps back to the source: at scale 2, column 3 lies at 1.5, so the
      // sampler gets 1 and 0.5.
      const float fx = sampling::boundedPosition(float(j) / sxA, limitXA);
      const float xFloor = std::floor(fx);
      row[j] = sampleA(int(xFloor), int(yFloor), fx - xFloor, fy - yFloor);
    }
  }
}

template <class Read>
void sampleInterpolated(ImageT<uchar>& destinationA, float sxA, float syA, int limitXA, int limitYA, int methodA,
                        const Read& readA) {
  // Any method other than the spline is sampled bilinearly.
  if (methodA == resampleBSpline)
    sampleGrid(destinationA, sxA, syA, limitXA, limitYA, [&](int xA, int yA, float dxA, float dyA) {
      return sampling::truncatedSplineByte(sampling::cubicSplineAt(readA, xA, yA, dxA, dyA));
    });
  else
    sampleGrid(destinationA, sxA, syA, limitXA, limitYA, [&](int xA, int yA, float dxA, float dyA) {
      return sampling::truncatedByte(sampling::bilinearAt(readA, xA, yA, dxA, dyA));
    });
}

}  // namespace

bool resampleImage(int rowsA, ImageT<uchar>& sourceA, ImageT<uchar>& destinationA, int columnsA,
                   Coord3D<float>& scaleA) {
  sampling::Region rect;
  if (!sampling::workingRect(sourceA, rect)) return false;
  int columns = columnsA, rows = rowsA;
  // A requested side of at least 1 wins; the scale factor supplies the side only when none is
  // given.
  if (columns < 1 && !sampling::sideFromFactor(scaleA.x, rect.width, columns)) return false;
  if (rows < 1 && !sampling::sideFromFactor(scaleA.y, rect.height, rows)) return false;
  if (!sampling::sideInRange(columns) || !sampling::sideInRange(rows)) return false;
  // A scale of 0 or less is replaced by the ratio of sides: 50 columns from a region 100 wide give
  // 0.5. A positive scale is kept even when the side was also given, so the two need not match.
  const float sx = scaleA.x <= 0.0f ? float(double(columns) / double(rect.width)) : scaleA.x;
  const float sy = scaleA.y <= 0.0f ? float(double(rows) / double(rect.height)) : scaleA.y;
  if (!sampling::finitePositive(sx) || !sampling::finitePositive(sy)) return false;

  // The source is read in place: a destination that is the source reads a copy.
  ImageT<uchar> copy;
  const ImageT<uchar>* source = &sourceA;
  if (&destinationA == &sourceA) {
    sourceA.copyTo(copy);
    source = &copy;
  }
  // Reshaping must come after the copy above, because it changes the source too when both are one
  // image.
  destinationA.reshape(columns, rows);
  destinationA.resetRoi();
  // The caller gets back the scales actually used; on a false return scaleA is unchanged.
  scaleA.x = sx;
  scaleA.y = sy;
  const int lastX = source->width() - 1, lastY = source->height() - 1;
  // Positions beyond an edge repeat the edge pixel, so a sampler may ask for neighbours past the
  // last column or row.
  const auto read = [&](int xA, int yA) {
    return float(*source->pixelAddress(std::clamp(xA, 0, lastX), std::clamp(yA, 0, lastY)));
  };
  sampleInterpolated(destinationA, sx, sy, lastX, lastY, sampling::automaticMethod(sx, sy), read);
  return true;
}

bool resampleImagePadded(ImageT<uchar>& destinationA, ImageT<uchar>& sourceA, const Coord3D<float>& scaleA,
                         int modeA) {
  sampling::Region rect;
  int columns = 0, rows = 0;
  if (!sampling::workingRect(sourceA, rect) || !sampling::sideFromFactor(scaleA.x, rect.width, columns) ||
      !sampling::sideFromFactor(scaleA.y, rect.height, rows))
    return false;
  const float sx = scaleA.x, sy = scaleA.y;
  ImageT<uchar> work;
  // The pixels are copied before the destination is reshaped, so the destination may be the source
  // itself.
  sampling::paddedCopy(sourceA, rect, work);
  destinationA.reshape(columns, rows);
  destinationA.resetRoi();

  // s(x, y) is the work image at (x + 2, y + 2); clamping keeps reads inside it.
  const int lastX = work.width() - 1, lastY = work.height() - 1;
  // For example, x = -1 reads work column 1, and x = -3 is clamped to column 0.
  const auto byteAt = [&](int xA, int yA) {
    return *work.pixelAddress(std::clamp(xA + 2, 0, lastX), std::clamp(yA + 2, 0, lastY));
  };
  const auto read = [&](int xA, int yA) { return float(byteAt(xA, yA)); };
  const int mode = modeA == resampleAutomatic ? sampling::automaticMethod(sx, sy) : modeA;
  switch (mode) {
    case resampleBilinear:
    case resampleBSpline:
      sampleInterpolated(destinationA, sx, sy, rect.width, rect.height, mode, read);
      break;
    case resampleNearest:
      // The fractions are ignored, so position 1.75 reads pixel 1.
      sampleGrid(destinationA, sx, sy, rect.width, rect.height,
                 [&](int xA, int yA, float, float) { return byteAt(xA, yA); });
      break;
    case resampleMinimum:
    case resampleMedian:
    case resampleMaximum:
      sampleGrid(destinationA, sx, sy, rect.width, rect.height, [&](int xA, int yA, float, float) {
        // The candidates are the pixel at the floored position and its right, lower and diagonal
        // neighbours.
        uchar four[4] = {byteAt(xA, yA), byteAt(xA + 1, yA), byteAt(xA, yA + 1), byteAt(xA + 1, yA + 1)};
        if (mode == resampleMinimum) return *std::min_element(four, four + 4);
        if (mode == resampleMaximum) return *std::max_element(four, four + 4);
        return OrderingMachine<uchar>::selectRank(four, 0, 3, 1, 0);
      });
      break;
    default:
      // Nothing is sampled; a reused or fresh buffer is not left as it was.
      destinationA.fill(0);
      break;
  }
  return true;
}

}  // namespace Nuvx
