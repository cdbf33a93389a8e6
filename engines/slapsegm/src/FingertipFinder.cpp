/*
 * Finds the core point and centroid of a fingerprint and cuts a fingertip box from its foreground.
 * The picture is brought to 250 ppi, where local ridge angle and strength are measured; both are
 * then reduced sixfold, to about 41.67 ppi. The angles, in whole degrees, replace the source
 * image, and the strength becomes the foreground mask. Points and box are read from these small
 * images and scaled back to source pixels. The steps share the finder's images and resolutions, so
 * they must run in this order: image, flow and mask, points, then the getters.
 */
#include "slapsegm/FingertipFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "WorkingRect.h"
#include "imaging-toolkit/GaussianFilters.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "imaging-toolkit/ImageResampling.h"
#include "slapsegm/OrientationField.h"
#include "slapsegm/Rescaling.h"

namespace Nuvx {

namespace {

using slap_detail::truncToInt;

// The image's buffer handed to the pad, which then owns it.
void adoptInto(ImagePadT<uchar>& padA, ImageT<uchar>& imageA, float ppiA) {
  padA.destroy();
  // An empty image leaves the pad destroyed rather than holding its former picture.
  if (imageA.data() == nullptr) return;
  uchar* buffer = nullptr;
  int w = 0, h = 0;
  imageA.release(buffer, w, h);
  padA.adopt(buffer, w, h, ppiA);
}

// 8-bit rescale by f in both directions, each output pixel the smallest of
// its 2 x 2 source neighbours; false when no image results.
bool rescaleDark(ImageT<uchar>& sourceA, float factorA, ImageT<uchar>& outA) {
  if (sourceA.data() == nullptr) return false;
  // Taking the minimum keeps thin dark ridges that averaging would fade into the paper.
  return resampleImagePadded(outA, sourceA, Coord3D<float>(factorA, factorA, factorA), resampleMinimum);
}

}  // namespace

void FloatTable::allocate(int columnsA, int rowsA) {
  columns = columnsA;
  rows = rowsA;
  count = columnsA * rowsA;
  values.assign(std::size_t(count), 0);
}

// Moves the buffer without copying and keeps its status: an owned buffer stays owned, a borrowed
// one stays borrowed. Pointer and size are read before the source forgets them, and forgetting
// comes before the final destroy, which would otherwise free pixels the target now uses. Target
// and source must be different objects, as the target is destroyed first.
void adoptImage(ImagePadT<uchar>& targetA, ImagePadT<uchar>& sourceA, float ppiA) {
  targetA.destroy();
  if (sourceA.data() != nullptr) {
    uchar* buffer = nullptr;
    int w = 0, h = 0;
    const bool owned = sourceA.ownsBuffer() != 0;
    buffer = sourceA.data();
    w = sourceA.width();
    h = sourceA.height();
    sourceA.forgetBuffer();
    if (owned)
      targetA.adopt(buffer, w, h, ppiA);
    else
      targetA.borrow(buffer, w, h, ppiA);
  }
  sourceA.destroy();
}

void TFpL1ORTFinder<uchar, float>::setImage(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA,
                                            int modeA) {
  // Borrowed and never written: the finder replaces sourceImage before
  // changing any pixel.
  sourceImage.borrow(const_cast<std::uint8_t*>(pixelsA), widthA, heightA, 0.0f);
  sourcePpi = ppiA;
  // This copy changes to the work resolution once the angles replace the picture; sourcePpi keeps
  // the input value for scaling points back.
  defaultSourcePpi = ppiA;
  modeWord = modeA;
}

void TFpL1ORTFinder<uchar, float>::resetPoints() {
  pointsValid = 1;
  // A table that already has this shape keeps its old values; only a new allocation zeroes them.
  if (pointTable.columns != 3 || pointTable.rows != 4) pointTable.allocate(3, 4);
}

// The setting is only stored; the count is fixed at 20 bins, so a range of 180 degrees gives 9 per
// bin. The tables are sized from the point table's rows: with 4 points, 20 columns by 5 * 4 = 20
// rows.
void TFpL1ORTFinder<uchar, float>::setBins(float binSettingA) {
  binSetting = binSettingA;
  binCount = 20;
  cellCount = 5;
  cellRows = 1;
  binWidth = angleRange / 20.0f;
  const int pointRows = pointTable.rows;
  if (descriptorTable.columns != 20 || descriptorTable.rows != 5 * pointRows) descriptorTable.allocate(20, 5 * pointRows);
  if (histogramTable.columns != 20 || histogramTable.rows != cellCount * pointRows * cellRows)
    histogramTable.allocate(20, cellCount * pointRows * cellRows);
  histogramStride = histogramTable.count * 4 + 8;
}

void TFpL1ORTFinder<uchar, float>::setDefaults() {
  defaultSourcePpi = 500.0f;
  workPpi = 125.0f;
  halfWorkPpi = 62.5f;
  setting22 = 22;
  modeWord = 1;
  angleRange = 180.0f;
  pointsValid = 1;
  pointTable.allocate(3, 4);
  // Needs angleRange and pointTable set first, since it divides the one and sizes its tables by
  // the other.
  setBins(9.0f);
  floatWork.destroy();
  finderWord = 3;
}

// Run once per setImage: afterwards sourceImage holds angles, not grey values, and
// defaultSourcePpi is the work resolution.
void TFpL1ORTFinder<uchar, float>::computeFlowAndMask() {
  workPpi = 41.666668f;
  scanImage.destroy();
  if (sourceImage.data() != nullptr) scanImage.borrowBuffer(sourceImage, 0.0f);
  reducedImage.destroy();
  bool rescaled = false;
  // A 500 ppi picture is halved here; one already at 250 is borrowed without resampling.
  if (std::fabs(defaultSourcePpi - 250.0f) > 0.00001f) {
    ImageT<uchar> reduced;
    rescaled = rescaleDark(scanImage, 250.0f / defaultSourcePpi, reduced);
    adoptInto(reducedImage, reduced, 250.0f);
  } else if (scanImage.data() != nullptr) {
    reducedImage.borrowBuffer(scanImage, 250.0f);
  }
  ImageT<float> gx, gy, strength, angle;
  if (reducedImage.data() != nullptr) {
    gaussianGradientPair(reducedImage, 1.0f, gx, gy);
    blockOrientation(gx, gy, strength, angle, 6);
    if (strength.data() != nullptr) strength.stretchToRange(1.0f, 255.0f);
  }
  // The 250 ppi picture moves to scanImage because reducedImage is about to be destroyed and
  // refilled with the smaller one made from it.
  if (rescaled)
    adoptImage(scanImage, reducedImage, reducedImage.padValue());
  else if (reducedImage.data() != nullptr)
    scanImage.borrowBuffer(reducedImage, 250.0f);

  const float f = workPpi / 250.0f;
  ImageT<uchar> reduced;
  rescaleDark(scanImage, f, reduced);
  adoptInto(reducedImage, reduced, workPpi);
  work.flowImage.freeBuffer();
  work.strengthImage.freeBuffer();
  if (angle.data() != nullptr) {
    rescaleNearest(work.flowImage, angle, Coord3D<float>(f, f, f));
    rescaleNearest(work.strengthImage, strength, Coord3D<float>(f, f, f));
  }
  ImageT<uchar> degrees;
  if (work.flowImage.data() != nullptr) {
    smoothOrientation(work.flowImage, 1);
    degrees.create(work.flowImage.width(), work.flowImage.height());
    // Radians become whole degrees; the upper clamp keeps a half turn within 0 to 179, so 3.14
    // (179.9 degrees) is stored as 179.
    for (int i = 0; i < degrees.count(); ++i)
      degrees.data()[i] = uchar(std::clamp(57.29578f * work.flowImage.data()[i], 0.0f, 179.0f));
  }
  adoptInto(sourceImage, degrees, 0.0f);
  defaultSourcePpi = workPpi;

  maskImage.destroy();
  if (work.strengthImage.data() == nullptr) return;
  work.strengthImage.normaliseLogRange(255.0f, 0.0f);
  ImageT<uchar> mask;
  work.strengthImage.convertTo(mask);
  mask.resetRoi();
  ImageT<uchar> element;
  get_gsstruct(element, 2.0f, "sphere", 1.0f);
  // Eroding before dilating removes specks smaller than the element while larger areas grow back;
  // the last erosion draws their outline in again.
  gsmorph(mask, element, "erode", 2, 200);
  gsmorph(mask, element, "dilate", 2, 200);
  gsmorph(mask, element, "erode", 1, 200);
  adoptInto(maskImage, mask, workPpi);
}

void TFpL1ORTFinder<uchar, float>::locatePoints() {
  resetPoints();
  int x = 0, y = 0;
  // The core search needs a mask and an angle for the same pixel, hence the size check; without it
  // the core stays at (0, 0).
  if (maskImage.data() != nullptr && sourceImage.sameSize(maskImage)) locateCorePoint(maskImage, sourceImage, x, y);
  pointTable.at(0, 0) = x;
  pointTable.at(1, 0) = y;
  float cx = 0.0f, cy = 0.0f;
  if (maskImage.data() != nullptr) {
    maskImage.resetRoi();
    maskImage.nonZeroCentroid(cx, cy);
  }
  pointTable.at(0, 1) = truncToInt(cx);
  pointTable.at(1, 1) = truncToInt(cy);
}

// The caller's buffer must be null or come from new[], with width and height giving its capacity,
// because one that is too small is deleted here. A 60 x 80 mask needs 4800 bytes, so a 50 x 50
// buffer is replaced. An empty mask leaves the buffer alone and reports its size.
void TFpL1ORTFinder<uchar, float>::getMask(std::uint8_t*& bufferA, int& widthA, int& heightA, float& workPpiA) {
  const int w = maskImage.width(), h = maskImage.height();
  const std::int64_t needed = std::int64_t(w) * h;
  const std::int64_t capacity = bufferA == nullptr ? 0 : std::int64_t(std::max(widthA, 0)) * std::max(heightA, 0);
  if (needed > 0 && capacity < needed) {
    // The new buffer first, so the caller sees a different pointer.
    std::uint8_t* fresh = new std::uint8_t[std::size_t(needed)];
    delete[] bufferA;
    bufferA = fresh;
  }
  if (needed > 0) std::memcpy(bufferA, maskImage.data(), std::size_t(needed));
  widthA = w;
  heightA = h;
  workPpiA = workPpi;
}

void TFpL1ORTFinder<uchar, float>::getPoints(int* outA, int& nA) {
  // For a 500 ppi source the factor is 12, so a mask column of 20 becomes 240.
  const float f = sourcePpi / workPpi;
  nA = std::min(nA, pointTable.rows);
  for (int k = 0; k < nA; ++k) {
    outA[2 * k] = truncToInt(float(pointTable.at(0, k)) * f);
    outA[2 * k + 1] = truncToInt(float(pointTable.at(1, k)) * f);
  }
}

// The distance is first converted to 500 ppi pixels. Up to 90 scores 100, 120 scores 50, and 150
// or more scores 0. The inner clamp keeps very large distances within int range before truncation.
// The resolution must be above zero.
int centringScore(int x0A, int y0A, int x1A, int y1A, float ppiA) {
  const float dx = float(x0A - x1A), dy = float(y0A - y1A);
  const float d = std::sqrt(dx * dx + dy * dy) * 500.0f / ppiA;
  const float score = (120.0f - d) / 60.0f * 100.0f + 50.0f;
  return std::clamp(truncToInt(std::clamp(score, -1000.0f, 1000.0f)), 0, 100);
}

int findFingertip(int heightA, int widthA, const std::uint8_t* pixelsA, float ppiA, std::uint8_t** maskBufferA,
                  int* maskWidthA, int* maskHeightA, float* workPpiOutA, FingerCropSet& boxSetA, TipPoints& pointsA,
                  int* scoreA) {
  // Bad arguments return before any output is written, with the same 0 as a finished run.
  if (widthA <= 0 || heightA <= 0 || !(ppiA > 0.0f) || pixelsA == nullptr || maskBufferA == nullptr ||
      maskWidthA == nullptr || maskHeightA == nullptr || workPpiOutA == nullptr)
    return 0;
  TFpL1ORTFinder<uchar, float> finder;
  finder.setImage(pixelsA, widthA, heightA, ppiA, pointsA.words[0]);
  finder.resetPoints();
  finder.computeFlowAndMask();
  finder.locatePoints();
  finder.getMask(*maskBufferA, *maskWidthA, *maskHeightA, *workPpiOutA);

  int points[4] = {};
  int n = 2;
  finder.getPoints(points, n);
  pointsA.words[5] = points[0];
  pointsA.words[6] = points[1];
  pointsA.words[7] = 0;
  pointsA.words[8] = points[2];
  pointsA.words[9] = points[3];
  pointsA.words[10] = 0;
  if (scoreA != nullptr) *scoreA = centringScore(points[0], points[1], points[2], points[3], ppiA);

  // Fingertip box from the grown foreground box, cut one inch below its top.
  ImageT<uchar>& mask = finder.maskImage;
  // Starting at opposite extremes lets the first foreground pixel set all four limits.
  int x0 = mask.width(), y0 = mask.height(), x1 = 0, y1 = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      if (*mask.pixelAddress(x, y) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  // Each side grows by a tenth of the extent: columns 10 to 44 span 35, so 3 are added and the
  // range becomes 7 to 47, or 84 to 564 at 500 ppi.
  const int rows = int(0.1f * float(y1 - y0 + 1)), columns = int(0.1f * float(x1 - x0 + 1));
  const int wMax = std::max(mask.width() - 1, 0), hMax = std::max(mask.height() - 1, 0);
  x0 = std::clamp(x0 - columns, 0, wMax);
  x1 = std::clamp(x1 + columns, 0, wMax);
  y0 = std::clamp(y0 - rows, 0, hMax);
  y1 = std::clamp(y1 + rows, 0, hMax);
  const float v = ppiA / finder.workPpi;
  const int left = truncToInt(float(x0) * v + 0.5f), right = truncToInt(float(x1) * v + 0.5f);
  const int top = truncToInt(float(y0) * v + 0.5f);
  // One inch is workPpi mask rows: with y0 at 10 the cut falls at row 51, giving 612 at 500 ppi,
  // unless the foreground ends sooner.
  const int bottom = truncToInt(float(std::min(y1, truncToInt(float(y0) + finder.workPpi))) * v + 0.5f);
  FingerQuad& box = boxSetA.slots[0];
  // Corners run top left, top right, bottom left, bottom right, not round the box.
  box.x[0] = box.x[2] = left;
  box.x[1] = box.x[3] = right;
  box.y[0] = box.y[1] = top;
  box.y[2] = box.y[3] = bottom;
  return 0;
}

}  // namespace Nuvx
