/*
 * Smooths a float image, takes its first and second derivatives with separable filters, and turns
 * them into curvature maps, surface labels and colours. TSurfaceCurvature::compute() runs the
 * stages in a fixed order, since each one reads member maps that an earlier stage wrote:
 * derivatives, then g, K and H, then labels, then in mode 0 the principal curvatures and slope
 * maps. The filtering goes through TFilterBlock, which runs convolveMasked() once per direction
 * and carries a validity mask from run to run.
 */
#include "imaging-toolkit/SurfaceCurvature.h"

#include <algorithm>
#include <cmath>

#include "RectScan.h"

namespace Nuvx {

namespace {

// Binomial weights C(m, i) / 2^m, which sum to 1: nA = 3 gives 0.25, 0.5, 0.25. Working with
// logarithms keeps the factorials and 2^m from overflowing at large nA.
void binomialRow(int nA, std::vector<float>& outA) {
  const int m = nA - 1;
  outA.resize(std::size_t(nA));
  const double logTotal = double(m) * std::log(2.0);
  for (int i = 0; i <= m; ++i)
    outA[std::size_t(i)] = float(std::exp(std::lgamma(m + 1.0) - std::lgamma(i + 1.0) - std::lgamma(m - i + 1.0) -
                                          logTotal));
}

// Every pixel of the ROI rectangle of reference: f(x, y); target sized and
// given the reference's ROI.
template <class T, class F>
void mapOver(const ImageT<float>& referenceA, ImageT<T>& targetA, F&& fA) {
  targetA.matchSize(referenceA);
  referenceA.copyRoiSettings(targetA);
  forEachInRect(rectOf(referenceA), [&](int xA, int yA) { *targetA.pixelAddress(xA, yA) = fA(xA, yA); });
}

// Every pixel and the ROI settings: a fresh target copied over its ROI
// only would keep uninitialised pixels outside it.
template <class T>
void copyWhole(const ImageT<T>& fromA, ImageT<T>& toA) {
  if (&fromA == &toA) return;
  if (!toA.sameSize(fromA)) toA.allocate(fromA.width(), fromA.height());
  if (fromA.data() != nullptr) std::copy(fromA.data(), fromA.end(), toA.data());
  fromA.copyRoiSettings(toA);
}

using Colour = ColorRGB<GREY8>;

// An image that already has the right size keeps its pixels, so those outside the ROI are black
// only after a new allocation.
void matchColourSize(const ImageT<float>& referenceA, ImageT<Colour>& imageA) {
  if (imageA.sameSize(referenceA)) return;
  imageA.freeBuffer();
  imageA.create(referenceA.width(), referenceA.height(), Colour(0, 0, 0));
}

}  // namespace

// Deals the label's bits out three at a time to red, green and blue, filling each channel from its
// top bit down, so that neighbouring labels differ strongly. Label 5 gives (128, 0, 128); label 9
// sets red in the first two rounds and gives (192, 0, 0).
ColorRGB<GREY8> surfaceLabelColour(int labelA) {
  Colour colour(0, 0, 0);
  if (labelA == 0) return colour;
  // Larger labels wrap round to 1 rather than 0, which is kept for black: 0x1000000 becomes 1.
  int rest = labelA > 0xFFFFFF ? (labelA & 0xFFFFFF) + 1 : labelA;
  for (int s = 0; s < 7; ++s) {
    const uchar bit = uchar(1u << (7 - s));
    if (rest & 1) colour.red = uchar(colour.red.value | bit);
    if (rest & 2) colour.green = uchar(colour.green.value | bit);
    if (rest & 4) colour.blue = uchar(colour.blue.value | bit);
    if (rest < 8) break;
    rest >>= 3;
  }
  return colour;
}

namespace {

float at(const ImageT<float>& imageA, int xA, int yA) { return *imageA.pixelAddress(xA, yA); }

// Truncated toward zero, low eight bits; NaN gives 0.
uchar lowByte(float vA) { return std::isnan(vA) ? uchar(0) : uchar(int(std::clamp(vA, -1.0e9f, 1.0e9f))); }

// Values within 4e-7 of zero count as flat, so rounding noise does not pick a sign; NaN gives 0
// too.
int signOf(float vA) { return vA < -4e-7f ? -1 : (vA > 4e-7f ? 1 : 0); }

// low + (high - low) (atan(num / den) / pi + 0.5); high or low for |den| below 1e-13.
float angleLevel(float numA, float denA, float highA, float lowA) {
  // Avoids dividing by a vanishing denominator; a numerator of exactly 0 then gives lowA.
  if (std::fabs(denA) < 1e-13f) return numA > 0.0f ? highA : lowA;
  return lowA + (highA - lowA) * (float(std::atan(double(numA / denA))) / 3.1415925f + 0.5f);
}

}  // namespace

// Convolves each window that lies wholly inside the image and writes the result at the window's
// centre. One mask pixel at or below the threshold makes the whole window invalid, and so does a
// mask of another size. outputA must not be sourceA, because later windows would read results
// already written.
void convolveMasked(ImageT<float>& sourceA, const float* kernelA, int kwA, int khA, ImageT<float>& outputA,
                    const ImageT<uchar>& validityInA, ImageT<uchar>& validityOutA, float thresholdA) {
  validityOutA.matchSize(sourceA);
  if (!outputA.sameSize(sourceA)) outputA.allocate(sourceA.width(), sourceA.height());
  if (sourceA.isEmpty()) return;
  const int w = sourceA.width(), h = sourceA.height();
  const bool fits = kwA >= 1 && khA >= 1 && kwA <= w && khA <= h;
  const bool maskUsable = validityInA.sameSize(sourceA);
  // A kernel that does not fit gets an empty range (0 to -1), so the loops below do not run.
  KernelScan scan{};
  if (fits) scan = sourceA.beginKernelScan(kwA, khA);
  else scan.x0 = scan.y0 = 0, scan.x1 = scan.y1 = -1;
  // Invalid pixels are marked with the threshold itself, so a following pass with the same
  // threshold rejects them again: threshold 0.5 gives mark 0, which fails, while the 1 of a valid
  // pixel passes.
  const uchar mark = uchar(std::clamp(thresholdA, 0.0f, 255.0f));
  const int last = kwA * khA - 1;
  for (int top = scan.y0; top <= scan.y1; ++top)
    for (int left = scan.x0; left <= scan.x1; ++left) {
      // Without a usable mask the row loop never starts, so the null ok pointer is not read.
      bool valid = maskUsable;
      float sum = 0.0f;
      for (int j = 0; j < khA && valid; ++j) {
        const float* row = sourceA.pixelAddress(left, top + j);
        const uchar* ok = maskUsable ? validityInA.pixelAddress(left, top + j) : nullptr;
        for (int i = 0; i < kwA; ++i) {
          if (!(float(ok[i]) > thresholdA)) {
            valid = false;
            break;
          }
          // The kernel is read back to front, as a convolution requires: with three weights,
          // row[0] meets kernelA[2]. This matters for kind 3, whose weights are antisymmetric at
          // odd lengths.
          sum += row[i] * kernelA[last - (j * kwA + i)];
        }
      }
      const int cx = left + scan.halfWidth, cy = top + scan.halfHeight;
      *outputA.pixelAddress(cx, cy) = valid ? sum : 0.0f;
      *validityOutA.pixelAddress(cx, cy) = valid ? uchar(1) : mark;
    }
  // The ROI is set to the computed area only for a moment, so that fillOutsideRoi() clears the
  // border no window centre reached. The source's own ROI settings replace it afterwards, so the
  // copy has to come last.
  outputA.setRoiCornersUnclamped(std::max(scan.x0 + scan.halfWidth, 0), std::max(scan.y0 + scan.halfHeight, 0),
                                 std::min(scan.x1 + scan.halfWidth, w - 1), std::min(scan.y1 + scan.halfHeight, h - 1));
  outputA.setRoiActive(true);
  outputA.fillOutsideRoi(0.0f);
  sourceA.copyRoiSettings(outputA);
}

// Fills coefficients for the current kind and size. Every false return comes before coefficients
// is touched, which lets run() go on using earlier ones for an unknown kind.
bool TFilterBlock::makeKernel() {
  const int n = size, h = n >> 1;
  switch (kind) {
    case 0:
      if (n < 2) return false;
      binomialRow(n, coefficients);
      return true;
    case 1:
    case 2:
      if (n < 1) return false;
      coefficients.assign(std::size_t(n), 1.0f / float(n));
      return true;
    case 3: {
      if (n < 2) return false;
      // For odd n this is the sum of (i - h)^2, the divisor of a least-squares slope: n = 7 gives
      // 48 * 7 / 12 = 28, so the weights are -3/28 to 3/28.
      const float s = float(double(n) * n - 1.0) * float(n) / 12.0f;
      coefficients.resize(std::size_t(n));
      for (int i = 0; i < n; ++i) coefficients[std::size_t(i)] = float(i - h) / s;
      return true;
    }
    case 4: {
      if (n < 2) return false;
      // For odd n the offset is the mean of (i - h)^2, so the weights sum to zero and a constant
      // input vanishes. With n = 7 it is 4, and the weights are 5, 0, -3, -4, -3, 0, 5 over 84.
      const float offset = float(h) * float(h + 1) / 3.0f;
      coefficients.resize(std::size_t(n));
      float squares = 0.0f;
      for (int i = 0; i < n; ++i) {
        const float v = float(i - h) * float(i - h) - offset;
        coefficients[std::size_t(i)] = v;
        squares += v * v;
      }
      for (float& c : coefficients) c /= squares;
      return true;
    }
    default:
      return false;
  }
}

// Bit 1 of passes filters along rows and bit 2 along columns; with neither set the output is left
// alone. Results are built in first and second and copied at the end, so output may be the same
// image as input. After filtering, validity holds the new mask, ready for the next run.
void TFilterBlock::run() {
  if (input == nullptr || output == nullptr) return;
  // A known kind that cannot be made (length too short) and an unknown kind
  // without earlier coefficients give no kernel.
  const bool made = makeKernel(), known = kind >= 0 && kind <= 4;
  if (!made && (known || coefficients.empty())) {
    copyWhole(*input, *output);
    return;
  }
  const float* k = coefficients.data();
  const int n = int(coefficients.size());
  const bool across = (passes & 1) != 0, down = (passes & 2) != 0;
  if (across) {
    convolveMasked(*input, k, n, 1, first, validity, validityOut, threshold);
    if (down) {
      // The two masks swap roles here, so the final one lands in validity without a copy.
      convolveMasked(first, k, 1, n, second, validityOut, validity, threshold);
      copyWhole(second, *output);
    } else {
      copyWhole(first, *output);
      copyWhole(validityOut, validity);
    }
  } else if (down) {
    convolveMasked(*input, k, 1, n, second, validity, validityOut, threshold);
    copyWhole(validityOut, validity);
    copyWhole(second, *output);
  }
}

void TFilterBlock::runWith(ImageT<float>& outputA, int kindA, ImageT<float>& inputA, uchar passesA) {
  output = &outputA;
  kind = kindA;
  size = 7;
  passes = passesA;
  input = &inputA;
  run();
}

// scale must not be zero, as both limits divide by it. An empty input or mismatched derivative
// sizes end the work early, before any curvature map is written.
void TSurfaceCurvature::compute() {
  if (input == nullptr || input->isEmpty()) return;
  inverseSquareScale = 1.0f / (scale * scale);
  inverseScale = 1.0f / scale;
  if (!smoothAndDifferentiate()) return;
  const float middle = float((low + high) >> 1);
  gaussianAndMeanCurvature(middle);
  surfaceLabels(middle);
  // Outside mode 0, K and H hold grey levels instead of curvatures, so the maps below cannot be
  // derived from them.
  if (mode != 0) return;
  principalCurvatures();
  slopeMaps();
}

// The smoothed input's first and second derivatives; false when they do not
// all have the input's size.
bool TSurfaceCurvature::smoothAndDifferentiate() {
  // Smoothing: binomial of the smoothing length made odd, both passes.
  int length = std::isnan(smoothingLength) ? 0 : int(std::clamp(smoothingLength, -1.0e6f, 1.0e6f));
  // An even length has no centre pixel, so 6 becomes 7. Lengths below 2 give no binomial kernel,
  // and run() then copies the input unsmoothed.
  if (length > 0 && length % 2 == 0) ++length;
  smoothing.input = input;
  smoothing.output = &smoothing.outputStorage;
  smoothing.kind = 0;
  smoothing.size = length;
  smoothing.passes = 3;
  input->boundingBoxAbove(smoothing.threshold);
  // The image serves as its own mask: its converted values are what convolveMasked() compares with
  // the threshold.
  input->convertTo(smoothing.validity);
  smoothing.run();
  ImageT<float>& s = smoothing.outputStorage;
  s.fillOutsideRoi(0.0f);

  s.boundingBoxAbove(derivative.threshold);
  s.convertTo(derivative.validity);
  derivative.kind = 1;
  derivative.size = 7;
  // Each map takes two one-dimensional runs. For fx, kind 1 first averages down the columns (pass
  // 2), then kind 3 takes the slope along the rows (pass 1); fxy uses kind 3 both ways.
  const struct {
    ImageT<float>* map;
    int firstKind;
    uchar firstPass;
    int secondKind;
    uchar secondPass;
  } steps[] = {{&fx, 1, 2, 3, 1}, {&fy, 1, 1, 3, 2}, {&fxy, 3, 1, 3, 2}, {&fxx, 1, 2, 4, 1}, {&fyy, 1, 1, 4, 2}};
  // derivative.validity is set once before this loop, so each run starts from the mask the
  // previous one left, and the order of the steps matters.
  for (const auto& step : steps) {
    derivative.runWith(*step.map, step.firstKind, s, step.firstPass);
    derivative.runWith(*step.map, step.secondKind, *step.map, step.secondPass);
  }
  return fx.sameSize(*input) && fy.sameSize(fx) && fxx.sameSize(fx) && fxy.sameSize(fx) && fyy.sameSize(fx);
}

// g = 1 + |grad|^2, its root, K and H (rescaled to grey levels about
// middleA outside mode 0).
void TSurfaceCurvature::gaussianAndMeanCurvature(float middleA) {
  // For finite slopes g is at least 1, so the divisions by g and its root below never meet zero.
  mapOver(fx, g, [&](int x, int y) { return at(fx, x, y) * at(fx, x, y) + 1.0f + at(fy, x, y) * at(fy, x, y); });
  const float kLimit = inverseSquareScale, hLimit = inverseScale;
  mapOver(fxx, K, [&](int x, int y) {
    const float gg = at(g, x, y);
    float k = (at(fxx, x, y) * at(fyy, x, y) - at(fxy, x, y) * at(fxy, x, y)) / (gg * gg);
    k = std::clamp(k, -kLimit, kLimit);
    // After clamping, scale^2 * k lies in -1 to 1, so the level stays within middleA - low of the
    // middle: low 0 and high 255 give middle 127 and levels 0 to 254.
    if (mode != 0) k = middleA + (middleA - float(low)) * (scale * scale) * k;
    return k;
  });
  mapOver(fx, rootG, [&](int x, int y) { return std::sqrt(at(g, x, y)); });
  mapOver(fx, H, [&](int x, int y) {
    const float px = at(fx, x, y), py = at(fy, x, y), gg = at(g, x, y);
    float h = ((1.0f + py * py) * at(fxx, x, y) + (1.0f + px * px) * at(fyy, x, y) - 2.0f * px * py * at(fxy, x, y)) /
              (2.0f * gg * at(rootG, x, y));
    // H is clamped only on this path, whereas K is clamped in every mode.
    if (mode != 0) h = middleA + (middleA - float(low)) * scale * std::clamp(h, -hLimit, hLimit);
    return h;
  });
  // Later loops run over the rectangles of H and rootG, so both take the ROI of the second
  // derivatives, as K already has.
  fxx.copyRoiSettings(H);
  fxx.copyRoiSettings(rootG);
}

// The label of each pixel from the signs (mode 0) or bins of H and K, and
// its colour.
void TSurfaceCurvature::surfaceLabels(float middleA) {
  const float step = (float(high) - middleA) / 7.0f;
  mapOver(H, label, [&](int x, int y) {
    const float h = at(H, x, y), k = at(K, x, y);
    // Gives 1 to 9: H negative 1 to 3, flat 4 to 6, positive 7 to 9, with positive K first in each
    // group. H and K both flat give 5.
    if (mode == 0) return 3 * signOf(h) - signOf(k) + 5;
    // H picks the column and K the row of a grid 15 wide. Both at the middle level give 8 + 15 * 7
    // = 113.
    const double bins = std::floor(double((h - middleA) / step)) + 8.0 + 15.0 * (std::floor(double((k - middleA) / step)) + 7.0);
    // NaN, possible when step is 0, becomes label 0, which is drawn black; the clamp keeps
    // infinities within int range.
    return std::isnan(bins) ? 0 : int(std::clamp(bins, -2.0e9, 2.0e9));
  });
  matchColourSize(H, labelColour);
  H.copyRoiSettings(labelColour);
  forEachInRect(rectOf(H), [&](int x, int y) { *labelColour.pixelAddress(x, y) = surfaceLabelColour(*label.pixelAddress(x, y)); });
}

// k1, k2, the shape index and the principal direction (mode 0).
void TSurfaceCurvature::principalCurvatures() {
  const float top = float(high), bottom = float(low);
  // Half the distance between the principal curvatures, sqrt(H^2 - K). H = 3 and K = 5 give 2,
  // hence k1 = 5 and k2 = 1. A negative difference counts as 0, which makes k1 and k2 equal.
  auto radius = [&](int x, int y) {
    const float h = at(H, x, y), d = h * h - at(K, x, y);
    return d > 0.0f ? std::sqrt(d) : 0.0f;
  };
  mapOver(H, k1, [&](int x, int y) { return at(H, x, y) + radius(x, y); });
  mapOver(H, k2, [&](int x, int y) { return at(H, x, y) - radius(x, y); });
  mapOver(H, shapeIndex, [&](int x, int y) {
    const float a = at(k1, x, y), b = at(k2, x, y), d = a - b;
    // Equal curvatures have no finite ratio, so they go straight to an end of the scale; a flat
    // pixel gets bottom.
    if (d < 1e-13f) return a + b > 0.0f ? top : bottom;
    // Opposite curvatures give the middle of the scale, and k2 = 0 with k1 > 0 gives three
    // quarters: 191.25 for 0 to 255.
    return bottom + (top - bottom) * (float(std::atan(double((a + b) / d))) / 3.1415925f + 0.5f);
  });
  mapOver(H, direction, [&](int x, int y) {
    const float px = at(fx, x, y), py = at(fy, x, y), rg = at(rootG, x, y);
    const float t = (1.0f + py * py - at(fyy, x, y)) * px * py / rg;
    const float u = radius(x, y) * at(g, x, y) + ((1.0f + px * px) * at(fyy, x, y) - at(fxx, x, y) * (1.0f + py * py)) /
                                                     (2.0f * rg);
    return angleLevel(u, t, top, bottom);
  });
}

// The normal colour and the slope product (mode 0).
void TSurfaceCurvature::slopeMaps() {
  matchColourSize(rootG, normalColour);
  rootG.copyRoiSettings(normalColour);
  // A flat pixel has px = py = 0 and rg = 1, which gives the colour (216, 254, 216).
  forEachInRect(rectOf(rootG), [&](int x, int y) {
    const float px = at(fx, x, y), py = at(fy, x, y), rg = at(rootG, x, y);
    *normalColour.pixelAddress(x, y) = Colour(lowByte(((1.0f - py) / (rg * 1.414f) + 1.0f) * 127.0f),
                                              lowByte((1.0f / rg) * 254.0f),
                                              lowByte(((1.0f - px) / (rg * 1.414f) + 1.0f) * 127.0f));
  });
  mapOver(rootG, slopeProduct, [&](int x, int y) {
    const float px = at(fx, x, y), py = at(fy, x, y);
    // The fraction is the cosine of the angle between the surface's x and y tangents, so it stays
    // within -1 to 1 and the result within 0 to 254. Flat gives 127; px = py = 1 gives 190.5.
    return (px * py / std::sqrt((px * px + 1.0f) * (py * py + 1.0f)) + 1.0f) * 127.0f;
  });
}

}  // namespace Nuvx
