/*
 * Resamples byte, float and two-band images to a given size or by given factors, and enlarges
 * block and orientation maps on top of that. Each resampleScaled overload lets frameFor settle the
 * geometry, then hands resampleFrame a lambda that computes one pixel. That order matters, because
 * the loops divide by the factors frameFor has checked. Samples come from a bordered copy of the
 * working rectangle, and the final factors go back through the scale argument.
 */
#include "imaging-toolkit/ScaledResampling.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "SamplingSupport.h"

namespace Nuvx {

namespace {

using Bands = TPixBands<float, 2>;

// The output geometry of one call: sizes and factors after derivation.
struct ScaledFrame {
  sampling::Region rect;
  int width = 0, height = 0;
  float sx = 0.0f, sy = 0.0f;
};

// A positive side is taken as given, otherwise it comes from the factor; a factor of 0 or less
// comes from the sides. For a region 100 wide, width 250 with factor 0 gives 2.5, and width 0 with
// factor 2.5 gives 250. When both are given, neither is adjusted: the factor sets the sampling
// step, the side the number of pixels.
template <class T>
bool frameFor(const ImageT<T>& sourceA, int widthA, int heightA, const Coord3D<float>& scaleA, ScaledFrame& frameA) {
  if (!sampling::workingRect(sourceA, frameA.rect)) return false;
  frameA.width = widthA;
  frameA.height = heightA;
  if (widthA <= 0 && !sampling::sideFromFactor(scaleA.x, frameA.rect.width, frameA.width)) return false;
  if (heightA <= 0 && !sampling::sideFromFactor(scaleA.y, frameA.rect.height, frameA.height)) return false;
  if (!sampling::sideInRange(frameA.width) || !sampling::sideInRange(frameA.height)) return false;
  // NaN fails the <= 0 test and is kept here, so the check on return has to reject it.
  frameA.sx = scaleA.x <= 0.0f ? float(double(frameA.width) / double(frameA.rect.width)) : scaleA.x;
  frameA.sy = scaleA.y <= 0.0f ? float(double(frameA.height) / double(frameA.rect.height)) : scaleA.y;
  return sampling::finitePositive(frameA.sx) && sampling::finitePositive(frameA.sy);
}

// Sizes the output (buffer kept when large enough), fills it when a margin
// is positive (else a new buffer with freshFill when given), writes the
// factors back; then calls sampleA(target pixel, reader, ix, iy, fx, fy)
// for every computed pixel, the reader clamped into the padded copy.
template <class T, class Sample>
void resampleFrame(ImageT<T>& sourceA, ImageT<T>& targetA, const ScaledFrame& frameA, Coord3D<float>& scaleA,
                   int marginXA, int marginYA, const T& fillA, const std::type_identity_t<T>* freshFillA,
                   const Sample& sampleA) {
  ImageT<T> work;
  sampling::paddedCopy(sourceA, frameA.rect, work);
  // Must be found before reshape changes the target. The product fits an int, as 16384 x 16384 is
  // 268435456.
  const bool fresh = frameA.width * frameA.height > targetA.count();
  targetA.reshape(frameA.width, frameA.height);
  if (marginXA > 0 || marginYA > 0)
    targetA.fill(fillA);
  else if (fresh && freshFillA != nullptr)
    targetA.fill(*freshFillA);
  targetA.resetRoi();
  scaleA.x = frameA.sx;
  scaleA.y = frameA.sy;
  // A margin of 8 keeps the fill in the outer 8 columns, and column 8 samples position 0. A
  // negative margin leaves no border but shifts the picture: with -3, column 0 samples position 3
  // / sx.
  const int mx = std::max(marginXA, 0), my = std::max(marginYA, 0);
  const int lastX = work.width() - 1, lastY = work.height() - 1;
  const auto at = [&](int xA, int yA) -> const T& {
    return *work.pixelAddress(std::clamp(xA + 2, 0, lastX), std::clamp(yA + 2, 0, lastY));
  };
  // Source columns and fractions depend on the column alone: found once.
  const int columns = std::max(frameA.width - 2 * mx, 0);
  std::vector<int> columnOf(std::size_t(columns), 0);
  std::vector<float> fractionOf(std::size_t(columns), 0.0f);
  for (int k = 0; k < columns; ++k) {
    // There is no half-pixel shift: with sx = 4 and no margin, column 6 gives 1.5, so source
    // column 1 and fraction 0.5.
    const float x = sampling::boundedPosition(float(k + mx - marginXA) / frameA.sx, frameA.rect.width);
    // Floor, unlike truncation, keeps the fraction from going negative left of the region: -0.25
    // gives column -1 and fraction 0.75.
    const float ix = std::floor(x);
    columnOf[std::size_t(k)] = int(ix);
    fractionOf[std::size_t(k)] = x - ix;
  }
  for (int r = my; r < frameA.height - my; ++r) {
    const float y = sampling::boundedPosition(float(r - marginYA) / frameA.sy, frameA.rect.height);
    const float iy = std::floor(y);
    T* row = targetA.pixelAddress(mx, r);
    for (int k = 0; k < columns; ++k)
      sampleA(row[k], at, columnOf[std::size_t(k)], int(iy), fractionOf[std::size_t(k)], y - iy);
  }
}

// Bilinear or cubic B-spline value of one band read through valueOf.
template <class Read>
float interpolate(bool splineA, const Read& readA, int ixA, int iyA, float fxA, float fyA) {
  return splineA ? sampling::cubicSplineAt(readA, ixA, iyA, fxA, fyA) : sampling::bilinearAt(readA, ixA, iyA, fxA, fyA);
}

// Step 16, side 250 and reference 500 give 8.
float scaleForSide(int stepA, int sizeA, int referenceA) {
  return float(double(stepA) * double(sizeA) / double(referenceA));
}

}  // namespace

// Mode 0 picks 1 (bilinear) or 2 (spline) from the mean factor; 3 copies the pixel at the floored
// position, so 1.9 reads pixel 1. With any other mode the target is still reshaped and scaleA
// updated.
bool resampleScaled(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, int widthA, int heightA, Coord3D<float>& scaleA,
                    int marginXA, int marginYA, int modeA) {
  ScaledFrame frame;
  if (!frameFor(sourceA, widthA, heightA, scaleA, frame)) return false;
  const int mode = modeA == 0 ? sampling::automaticMethod(frame.sx, frame.sy) : modeA;
  // A mode without samples leaves the output as it was; a new buffer zero.
  const uchar zero = 0;
  resampleFrame(sourceA, targetA, frame, scaleA, marginXA, marginYA, uchar(255), mode >= 1 && mode <= 3 ? nullptr : &zero,
                [&](uchar& outA, const auto& atA, int ixA, int iyA, float fxA, float fyA) {
                  const auto read = [&](int xA, int yA) { return float(atA(xA, yA)); };
                  if (mode == 1)
                    outA = sampling::truncatedByte(sampling::bilinearAt(read, ixA, iyA, fxA, fyA));
                  else if (mode == 2)
                    outA = sampling::truncatedSplineByte(sampling::cubicSplineAt(read, ixA, iyA, fxA, fyA));
                  else if (mode == 3)
                    outA = atA(ixA, iyA);
                });
  return true;
}

bool resampleScaled(ImageT<float>& sourceA, ImageT<float>& targetA, int widthA, int heightA, Coord3D<float>& scaleA,
                    int marginXA, int marginYA, float fillA) {
  ScaledFrame frame;
  if (!frameFor(sourceA, widthA, heightA, scaleA, frame)) return false;
  // Factors 8 and 1 average 4.5 and stay bilinear; 8 and 3 average 5.5 and use the spline.
  const bool spline = sampling::automaticMethod(frame.sx, frame.sy) == 2;
  resampleFrame(sourceA, targetA, frame, scaleA, marginXA, marginYA, fillA, nullptr,
                [&](float& outA, const auto& atA, int ixA, int iyA, float fxA, float fyA) {
                  outA = interpolate(spline, atA, ixA, iyA, fxA, fyA);
                });
  return true;
}

bool resampleScaled(ImageT<Bands>& sourceA, ImageT<Bands>& targetA, int widthA, int heightA, Coord3D<float>& scaleA,
                    int marginXA, int marginYA, const Bands& fillA) {
  ScaledFrame frame;
  if (!frameFor(sourceA, widthA, heightA, scaleA, frame)) return false;
  const bool spline = sampling::automaticMethod(frame.sx, frame.sy) == 2;
  resampleFrame(sourceA, targetA, frame, scaleA, marginXA, marginYA, fillA, nullptr,
                [&](Bands& outA, const auto& atA, int ixA, int iyA, float fxA, float fyA) {
                  // The bands are blended separately with the same weights, so a pair of unit
                  // length may come out shorter.
                  for (int b = 0; b < 2; ++b) {
                    const auto band = [&](int xA, int yA) { return atA(xA, yA).bands[b]; };
                    outA.bands[b] = interpolate(spline, band, ixA, iyA, fxA, fyA);
                  }
                });
  return true;
}

// The nominal factor holds only when both sides equal the reference; if either differs, both
// factors are recomputed from the step.
void upsampleBlockMap(const BlockGrid& gridA, ImageT<float>& blockMapA, int widthA, int heightA,
                      ImageT<float>& outputA) {
  if (blockMapA.isEmpty()) return;
  const float nominal = float(gridA.nominalScale);
  Coord3D<float> scale(nominal, nominal, nominal);
  if (widthA != gridA.referenceWidth || heightA != gridA.referenceHeight) {
    scale.x = scaleForSide(gridA.step, widthA, gridA.referenceWidth);
    scale.y = scaleForSide(gridA.step, heightA, gridA.referenceHeight);
  }
  // A factor that makes no image leaves the output as it was.
  static_cast<void>(resampleScaled(blockMapA, outputA, widthA, heightA, scale, gridA.margin, gridA.margin, 0.0f));
}

// Angles a and a + pi are the same orientation, so plain averaging would fail across the wrap,
// while the cosine and sine of the doubled angle blend smoothly. The result is the input moved by
// a quarter turn: 1.0 gives g = -1.1416, phi = 5.1416 and output 2.5708.
void upsampleOrientationField(const BlockGrid& gridA, ImageT<float>& orientationMapA, int widthA, int heightA,
                              ImageT<float>& outputA) {
  if (orientationMapA.isEmpty() || !sampling::sideInRange(widthA) || !sampling::sideInRange(heightA)) return;
  outputA.resize(widthA, heightA);
  outputA.clear();
  ImageT<Bands> vectors(orientationMapA.width(), orientationMapA.height());
  vectors.setRoiCornersUnclamped(orientationMapA.roiX0(), orientationMapA.roiY0(), orientationMapA.roiX1(),
                                 orientationMapA.roiY1());
  vectors.setRoiActive(orientationMapA.roiActive());
  for (int i = 0; i < orientationMapA.count(); ++i) {
    const float g = 2.0f * (orientationMapA.data()[i] - 1.5707963f);
    vectors.data()[i].bands[0] = std::cos(g);
    vectors.data()[i].bands[1] = std::sin(g);
  }
  const float step = float(gridA.step);
  Coord3D<float> scale(step, step, step);
  if (widthA != gridA.referenceWidth || heightA != gridA.referenceHeight) {
    scale.x = scaleForSide(gridA.step, widthA, gridA.referenceWidth);
    scale.y = scaleForSide(gridA.step, heightA, gridA.referenceHeight);
  }
  Bands fill;
  // Equal bands give phi = pi / 4, so margin pixels come out as about 0.3927.
  fill.bands[0] = fill.bands[1] = 0.7071f;
  ImageT<Bands> resampled;
  // On failure the output keeps the zeros set above.
  if (!resampleScaled(vectors, resampled, widthA, heightA, scale, gridA.margin, gridA.margin, fill)) return;
  for (int i = 0; i < outputA.count(); ++i) {
    float phi = std::atan2(resampled.data()[i].bands[1], resampled.data()[i].bands[0]);
    // The full turn is added before halving; halving -1.1416 directly would give a negative angle.
    if (phi < 0.0f) phi += 6.2832f;
    outputA.data()[i] = phi * 0.5f;
  }
}

}  // namespace Nuvx
