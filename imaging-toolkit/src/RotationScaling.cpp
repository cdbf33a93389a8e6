/*
 * Turns and zooms 8-bit images by walking over the target and sampling the source at the inverse
 * position. rotateScaleImage and rotateScaleAboutPoint work out which source point the target's
 * first pixel reads, then resampleRotated steps through the source by the inverse zoom along the
 * turned axes. Because the walk is the inverse, both pass the step 1 / zoom and the negated angle.
 * Arguments are checked before the target is reshaped, so a refused call leaves the target alone.
 * transformPoints applies the forward turn to point lists with the same bounding box.
 */
#include "imaging-toolkit/RotationScaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PixelScan.h"
#include "SamplingSupport.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/OrderingMachine.h"

namespace Nuvx {

namespace {

constexpr double degreesToRadiansC = 3.1415925 / 180.0;

// Neighbourhood a mode reads around (xi, yi): valid when lo <= xi,
// xi + hi < W and likewise for y.
struct Reach {
  // With a width of 10, {2, 3} admits xi from 2 to 6 and {3, 4} admits 3 to 5.
  int lo, hi;
};

Reach reachOf(int modeA) {
  switch (modeA) {
    case 2:
      return {3, 4};
    case 3:
      return {2, 2};
    default:
      return {2, 3};
  }
}

// Truncated toward zero; positions that do not fit an int (or NaN) give a
// value outside every image, so the pixel takes the fill.
int truncatedPosition(float positionA) {
  // Converting a float outside int's range is undefined in C++. The limit also keeps xi + reach.hi
  // from overflowing in the caller.
  if (!(std::fabs(positionA) < 1.0e9f)) return -1000000000;
  return int(positionA);
}

// The bounding box of the four corners, each zoomed and turned by theta.
struct TurnedBox {
  double minX, minY, maxX, maxY;
};

// Corners lie at pixel centres, hence width - 1 and height - 1: a 100 x 50 image at zoom 2 without
// a turn spans 0 to 198 and 0 to 98.
TurnedBox turnedBox(int widthA, int heightA, double zoomA, double thetaA) {
  const double c = std::cos(thetaA), s = std::sin(thetaA);
  const double xs[4] = {0.0, double(widthA - 1), double(widthA - 1), 0.0};
  const double ys[4] = {0.0, 0.0, double(heightA - 1), double(heightA - 1)};
  TurnedBox box{1e300, 1e300, -1e300, -1e300};
  for (int i = 0; i < 4; ++i) {
    const double x = zoomA * (xs[i] * c - ys[i] * s), y = zoomA * (xs[i] * s + ys[i] * c);
    box.minX = std::min(box.minX, x);
    box.maxX = std::max(box.maxX, x);
    box.minY = std::min(box.minY, y);
    box.maxY = std::max(box.maxY, y);
  }
  return box;
}

// A NaN fails both comparisons and is refused. The test must come before the conversion of a side
// to int.
bool fitsSide(double sideA) { return sideA >= 1.0 && sideA <= double(sampling::maxSideC); }

// The resampler takes its start and step as floats.
bool fitsFloat(double valueA) { return std::fabs(valueA) <= double(std::numeric_limits<float>::max()); }

}  // namespace

float bsplineWeight(float tA) { return bsplineCubicWeight(tA); }

// Target pixel (q, r) reads x = x0 + q * kc - r * ks and y = y0 + q * ks + r * kc. The source and
// the target must be different buffers, since rows are written while the source is still being
// read.
void resampleRotated(const uchar* sourceA, int widthA, int heightA, uchar* targetA, int targetWidthA,
                     int targetHeightA, float x0A, float y0A, float stepA, float angleA, int interpolationA,
                     uchar fillA) {
  const float kc = float(double(stepA) * std::cos(double(angleA)));
  const float ks = float(double(stepA) * std::sin(double(angleA)));
  int mode = interpolationA;
  // A mode outside 1 to 5 means automatic: spline sampling when the step is above 5 or below 0.2,
  // bilinear in between.
  if (mode < 1 || mode > 5) mode = stepA > 5.0f || stepA < 0.2f ? 2 : 1;
  const Reach reach = reachOf(mode);
  const auto at = [&](int xA, int yA) { return sourceA[std::int64_t(yA) * widthA + xA]; };
  const auto read = [&](int xA, int yA) { return float(at(xA, yA)); };
  for (int r = 0; r < targetHeightA; ++r) {
    // Each row starts from its own product in double precision, so the rounding gathered by adding
    // kc and ks along a row does not carry into the next one.
    float xs = float(double(x0A) - double(r) * double(ks));
    float ys = float(double(y0A) + double(r) * double(kc));
    uchar* row = targetA + std::int64_t(r) * targetWidthA;
    for (int q = 0; q < targetWidthA; ++q, xs += kc, ys += ks) {
      const int xi = truncatedPosition(xs), yi = truncatedPosition(ys);
      // Truncation and floor differ for negative positions, but those fail this test as well, so
      // the fractions taken below lie from 0 up to but not including 1.
      if (xi < reach.lo || xi + reach.hi >= widthA || yi < reach.lo || yi + reach.hi >= heightA) {
        row[q] = fillA;
        continue;
      }
      const float fx = xs - float(xi), fy = ys - float(yi);
      switch (mode) {
        case 1:
          row[q] = sampling::truncatedByte(sampling::bilinearAt(read, xi, yi, fx, fy));
          break;
        case 2:
          row[q] = sampling::truncatedSplineByte(sampling::cubicSplineAt(read, xi, yi, fx, fy));
          break;
        case 3:
          // Takes the pixel at the truncated position without rounding: 7.9 reads column 7.
          row[q] = at(xi, yi);
          break;
        default: {
          uchar four[4] = {at(xi, yi), at(xi + 1, yi), at(xi, yi + 1), at(xi + 1, yi + 1)};
          // Mode 4 keeps the darkest of the 2 x 2 pixels; mode 5 leaves the choice among the four
          // to selectMedian.
          row[q] = mode == 4 ? *std::min_element(four, four + 4) : OrderingMachine<uchar>::selectMedian(four, 3);
          break;
        }
      }
    }
  }
}

namespace {

// The target's centre ((w - 1) / 2, (h - 1) / 2) reads the source point
// (sx, sy); the rest follows the turn and the step k.
int turnAbout(const ImageT<uchar>& sourceA, double sxA, double syA, ImageT<uchar>& targetA, int targetWidthA,
              int targetHeightA, double thetaA, double kA, int interpolationA, uchar fillA) {
  const double c = std::cos(thetaA), s = std::sin(thetaA);
  const double cx = (targetWidthA - 1) / 2.0, cy = (targetHeightA - 1) / 2.0;
  // Steps back from (sx, sy) by the target's half size. With a source centre of 49.5, a target 50
  // wide, step 2 and no turn, x0 = 49.5 - 24.5 * 2 = 0.5, and the last column reads 98.5.
  const double x0 = sxA - cx * kA * c - cy * kA * s, y0 = syA - cy * kA * c + cx * kA * s;
  // A tiny zoom makes 1 / zoom too large for a float; refusing it here comes before the target is
  // reshaped.
  if (!fitsFloat(kA) || !fitsFloat(x0) || !fitsFloat(y0)) return -1;
  targetA.reshape(targetWidthA, targetHeightA);
  resampleRotated(sourceA.data(), sourceA.width(), sourceA.height(), targetA.data(), targetWidthA, targetHeightA,
                  float(x0), float(y0), float(kA), float(-thetaA), interpolationA, fillA);
  return 0;
}

}  // namespace

// Size mode 0 makes the target large enough for the whole turned image and ignores the output
// size. Modes 1 and 2 keep the source's centre in the target's centre and use the given size,
// where a side below 1 means the source's own.
int rotateScaleImage(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, float angleA, float zoomA, int interpolationA,
                     int sizeModeA, int outWidthA, int outHeightA, uchar fillA) {
  // The result depends on the mode passed: 3 gives 1 and -1 gives -3. Callers should test for 0,
  // the one value that means success.
  if (sizeModeA < 0 || sizeModeA > 2) return sizeModeA - 2;
  if (sourceA.data() == nullptr || !sampling::finitePositive(zoomA) || !std::isfinite(angleA)) return -1;
  // A target that is the source reads a copy.
  ImageT<uchar> copy;
  ImageT<uchar>* original = &sourceA;
  // The target is reshaped before the source is read, which would destroy the pixels if both were
  // one image.
  if (&targetA == &sourceA) {
    sourceA.copyTo(copy);
    original = &copy;
  }
  const int width = original->width(), height = original->height();
  const double theta = double(angleA) * degreesToRadiansC;
  const double k = 1.0 / double(zoomA);
  const double c = std::cos(theta), s = std::sin(theta);
  if (sizeModeA == 0) {
    const TurnedBox box = turnedBox(width, height, zoomA, theta);
    const double fx0 = std::floor(box.minX), fy0 = std::floor(box.minY);
    // Rounded outward, and both end pixels count: a box from 0 to 198 gives 199 columns.
    const double targetWidth = std::ceil(box.maxX) - fx0 + 1.0, targetHeight = std::ceil(box.maxY) - fy0 + 1.0;
    if (!fitsSide(targetWidth) || !fitsSide(targetHeight)) return -1;
    // The target's first pixel stands for (fx0, fy0) in the turned plane; this turns that point
    // back and divides it by the zoom to find the source position it reads.
    const double x0 = fy0 * k * s + fx0 * k * c, y0 = fy0 * k * c - fx0 * k * s;
    if (!fitsFloat(k) || !fitsFloat(x0) || !fitsFloat(y0)) return -1;
    targetA.reshape(int(targetWidth), int(targetHeight));
    resampleRotated(original->data(), width, height, targetA.data(), targetA.width(), targetA.height(), float(x0),
                    float(y0), float(k), float(-theta), interpolationA, fillA);
    return 0;
  }
  const int targetWidth = outWidthA < 1 ? width : outWidthA, targetHeight = outHeightA < 1 ? height : outHeightA;
  if (!fitsSide(targetWidth) || !fitsSide(targetHeight)) return -1;
  // Size mode 1 reads a copy of the source's ROI inside a 3-pixel black frame.
  ImageT<uchar> framed;
  const ImageT<uchar>* source = original;
  double sx = (width - 1) / 2.0, sy = (height - 1) / 2.0;
  if (sizeModeA == 1) {
    // Modes that reach 2 back and 3 ahead can then sample right up to the source's edge: its first
    // column moves to 3 and its last to width + 2, and width + 5 still lies inside width + 6. Mode
    // 2 has no frame, so pixels near the edge take the fill.
    framed.create(width + 6, height + 6);
    framed.setRoi(3, 3, width + 2, height + 2);
    original->copyRoiInto(framed);
    source = &framed;
    // The centre moves with the frame; without this the picture would be off by 3 pixels.
    sx += 3.0;
    sy += 3.0;
  }
  return turnAbout(*source, sx, sy, targetA, targetWidth, targetHeight, theta, k, interpolationA, fillA);
}

// The chosen source point lands in the target's centre. Unlike rotateScaleImage, the output size
// must be given, and interpolation 0 leaves the mode to the step size.
int rotateScaleAboutPoint(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, float angleA, float zoomA,
                          float referenceXA, float referenceYA, int outWidthA, int outHeightA, uchar fillA) {
  if (sourceA.data() == nullptr || !sampling::finitePositive(zoomA) || !std::isfinite(angleA) ||
      !std::isfinite(referenceXA) || !std::isfinite(referenceYA) || !fitsSide(outWidthA) || !fitsSide(outHeightA))
    return -1;
  ImageT<uchar> copy;
  const ImageT<uchar>* source = &sourceA;
  if (&targetA == &sourceA) {
    sourceA.copyTo(copy);
    source = &copy;
  }
  const double theta = double(angleA) * degreesToRadiansC;
  return turnAbout(*source, referenceXA, referenceYA, targetA, outWidthA, outHeightA, theta, 1.0 / double(zoomA), 0,
                   fillA);
}

void transformPoints(int widthA, int heightA, ImageT<int>& pointsA, ImageT<int>& outputA, float* matrixA,
                     float angleA, float zoomA, int sizeModeA) {
  if (sizeModeA < 0 || sizeModeA > 2 || !std::isfinite(angleA) || !std::isfinite(zoomA)) return;
  const double theta = double(angleA) * degreesToRadiansC;
  const float a = float(double(zoomA) * std::cos(theta)), b = float(double(zoomA) * std::sin(theta));
  float tx = 0.0f, ty = 0.0f;
  if (sizeModeA == 0) {
    // The same box and the same floor as in size mode 0 of rotateScaleImage, so points land where
    // that function puts their pixels.
    const TurnedBox box = turnedBox(widthA, heightA, zoomA, theta);
    tx = -float(std::floor(box.minX));
    ty = -float(std::floor(box.minY));
  } else {
    // Chosen so that the centre (mx, my) goes to zoom times itself: for 101 x 51 at zoom 2, (50,
    // 25) goes to (100, 50) at any angle.
    const float mx = float(widthA - 1) / 2.0f, my = float(heightA - 1) / 2.0f;
    tx = zoomA * mx - a * mx + b * my;
    ty = zoomA * my - a * my - b * mx;
  }
  const float matrix[9] = {a, b, tx, -b, a, ty, 0.0f, 0.0f, 1.0f};
  // Written before the points are checked, so a caller can get the matrix with an empty point
  // list. matrixA must hold 9 floats.
  std::copy(matrix, matrix + 9, matrixA);
  if (pointsA.width() < 2 || pointsA.height() < 1 || pointsA.data() == nullptr) return;
  outputA.resize(pointsA.width(), pointsA.height());
  for (int p = 0; p < pointsA.height(); ++p) {
    // One point per row, x in column 0 and y in column 1. Further columns of the output are not
    // filled here.
    const float x = float(*pointsA.pixelAddress(0, p)), y = float(*pointsA.pixelAddress(1, p));
    *outputA.pixelAddress(0, p) = scan_detail::truncToInt(a * x - b * y + tx);
    *outputA.pixelAddress(1, p) = scan_detail::truncToInt(b * x + a * y + ty);
  }
}

// *factorA is input and output: it takes back the x factor after a successful call and keeps its
// value when resampling fails.
bool scaleUniform(float* factorA, ImageT<uchar>& sourceA, ImageT<uchar>& targetA, int outWidthA, int outHeightA) {
  Coord3D<float> factors(*factorA, *factorA, *factorA);
  if (!resampleImage(outHeightA, sourceA, targetA, outWidthA, factors)) return false;
  *factorA = factors.x;
  return true;
}

}  // namespace Nuvx
