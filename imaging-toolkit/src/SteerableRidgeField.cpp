/*
 * Measures ridge strength, orientation and phase in a byte image with nine-tap separable steerable
 * filters, an even set (G2) and an odd set (H2). Control runs from bindSource, which sizes the
 * work images, through the two basis sets and computeOrientation to steer, which combines the
 * bases along each pixel's own angle. Phase and the ridge and valley maps build on the steered
 * pair, so that order must be kept. The work images are shared members: coefC2 and coefC3 first
 * hold orientation coefficients and later the cosine and sine of the angle. filterComponents
 * stands apart and weighs connected regions by area, but it needs the label images that bindSource
 * created.
 */
#include "imaging-toolkit/SteerableRidgeField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PixelScan.h"
#include "imaging-toolkit/LabellingRoutines.h"

namespace Nuvx {

namespace {

using scan_detail::forEachRowOf;

// Nine taps from the first five: even kernels mirror, odd ones negate.
struct Taps9 {
  float v[9];
  constexpr Taps9(float a, float b, float c, float d, float e, bool oddA) : v{} {
    const float first[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i) v[i] = first[i];
    // Stops before index 4, so the centre tap is kept as given; the odd kernels pass 0 for it. In
    // g2f3C, for example, tap 0 is -0.0028 and tap 8 becomes 0.0028.
    for (int i = 0; i < 4; ++i) v[8 - i] = oddA ? -first[i] : first[i];
  }
};

constexpr Taps9 g2f1C(0.0094f, 0.1148f, 0.3964f, -0.0601f, -0.9213f, false);
constexpr Taps9 gaussC(0.00075984f, 0.0176f, 0.1660f, 0.6383f, 1.0f, false);
constexpr Taps9 g2f3C(-0.0028f, -0.0480f, -0.3020f, -0.5806f, 0.0f, true);
constexpr Taps9 h2f1C(-0.0098f, -0.0618f, 0.0997f, 0.7550f, 0.0f, true);
constexpr Taps9 h2f3C(-0.0020f, -0.0354f, -0.2225f, -0.4277f, 0.0f, true);
constexpr Taps9 h2f4C(0.0048f, 0.0566f, 0.1695f, -0.1889f, -0.7350f, false);

// Slightly above the true pi / 2, being the nearest float. phaseMap compares in double, so a float
// phase of exactly this value still counts as inside the limit.
constexpr float halfPiFloatC = 1.5707963705062866f;   // pi / 2 in single precision
constexpr float piFloatC = 3.1415927410125732f;

// Every pixel of the images when region's ROI is not in force, else the
// ROI's (cut to the image): fn(index).
template <class Fn>
void forEachFieldPixel(const ImageT<float>& regionA, Fn fnA) {
  // The index handed to fnA is a running one for this width, so every other image the callback
  // touches must have the same size.
  const int w = regionA.width();
  if (regionA.roiInForce())
    forEachRowOf(regionA, regionA.roiX0(), regionA.roiY0(), regionA.roiX1(), regionA.roiY1(),
                 [&](const float*, int lengthA, int x0A, int yA) {
                   const std::int64_t base = std::int64_t(yA) * w + x0A;
                   for (int i = 0; i < lengthA; ++i) fnA(base + i);
                 });
  else
    for (std::int64_t i = 0; i < regionA.count(); ++i) fnA(i);
}

// Recreated zero-filled at w x h when its size differs.
template <class T>
void ensureSize(ImageT<T>& imageA, int wA, int hA) {
  // An image of the right size is returned as it is, with its old pixels. Passes limited to a ROI
  // therefore leave earlier values outside it.
  if (imageA.width() == wA && imageA.height() == hA && imageA.data() != nullptr) return;
  imageA.freeBuffer();
  // With a zero or negative side no buffer is made, which is why callers test data() afterwards.
  if (wA > 0 && hA > 0) imageA.create(wA, hA);
}


}  // namespace

const float* const SteerableKernels::g2f1 = g2f1C.v;
const float* const SteerableKernels::gauss = gaussC.v;
const float* const SteerableKernels::g2f3 = g2f3C.v;
const float* const SteerableKernels::h2f1 = h2f1C.v;
const float* const SteerableKernels::h2f3 = h2f3C.v;
const float* const SteerableKernels::h2f4 = h2f4C.v;

// ---------------------------------------------------------------- separable passes

void correlateRows9(const ImageT<uchar>& sourceA, ImageT<float>& workA, const float* kernelA) {
  // Correlates along the rows without flipping the kernel, so reversing the taps would change the
  // sign of the odd filters. Only the ROI's rows are written.
  const int w = sourceA.width(), h = sourceA.height();
  ensureSize(workA, w, h);
  if (workA.data() == nullptr) return;
  // s is the left end of the window and the result goes to its centre, s + 4. For a width of 100
  // and a full ROI, s runs 0 .. 91 and columns 4 .. 95 are written. Below 9 columns the right
  // limit is negative and nothing is written.
  const int left = std::max(sourceA.roiX0() - 4, 0);
  const int right = std::min(sourceA.roiX1() - 4, w - 9);
  const int y0 = std::max(sourceA.roiY0(), 0), y1 = std::min(sourceA.roiY1(), h - 1);
  for (int y = y0; y <= y1; ++y) {
    const uchar* row = sourceA.pixelAddress(0, y);
    float* out = workA.pixelAddress(0, y);
    for (int s = left; s <= right; ++s) {
      float sum = 0.0f;
      // Each product is formed in double but the sum is rounded to float at every tap; changing
      // that alters the low bits of everything computed from it.
      for (int j = 0; j < 9; ++j) sum = float(double(sum) + double(kernelA[j]) * double(row[s + j]));
      out[s + 4] = sum;
    }
  }
}

// Second half of the separable filter, applied to the output of correlateRows9. The ROI is passed
// in by the caller rather than taken from workA.
void correlateColumns9(const ImageT<float>& workA, ImageT<float>& outputA, const float* kernelA, int x0A, int y0A,
                       int x1A, int y1A) {
  const int w = workA.width(), h = workA.height();
  ensureSize(outputA, w, h);
  if (outputA.data() == nullptr) return;
  const int x0 = std::max(x0A, 0), x1 = std::min(x1A, w - 1);
  // Same scheme as for the rows: s is the top of the window, the result lands at s + 4, and the
  // outer four rows are not written.
  const int top = std::max(y0A - 4, 0), bottom = std::min(y1A - 4, h - 9);
  for (int s = top; s <= bottom; ++s)
    for (int x = x0; x <= x1; ++x) {
      float sum = 0.0f;
      for (int j = 0; j < 9; ++j)
        sum = float(double(sum) + double(kernelA[j]) * double(*workA.pixelAddress(x, s + j)));
      *outputA.pixelAddress(x, s + 4) = sum;
    }
}

// Treats xA and yA as the two components of a vector per pixel: 3 and 4 give magnitude 5 and angle
// 0.927. Only xA's ROI is filled.
void magnitudeAndAngle(const ImageT<float>& xA, const ImageT<float>& yA, ImageT<float>& magnitudeA,
                       ImageT<float>& angleA) {
  ensureSize(magnitudeA, xA.width(), xA.height());
  ensureSize(angleA, xA.width(), xA.height());
  if (!yA.sameSize(xA) || magnitudeA.data() == nullptr) return;
  const int w = xA.width();
  forEachRowOf(xA, xA.roiX0(), xA.roiY0(), xA.roiX1(), xA.roiY1(), [&](const float*, int lengthA, int x0A, int yA_) {
    const std::int64_t base = std::int64_t(yA_) * w + x0A;
    for (int i = 0; i < lengthA; ++i) {
      const double c = xA.data()[base + i], s = yA.data()[base + i];
      // The sum of squares is rounded to float before the root is taken in double.
      magnitudeA.data()[base + i] = float(std::sqrt(double(float(c * c + s * s))));
      // The angle spans -pi .. pi, and atan2 gives 0 when both components are 0, so flat areas get
      // angle 0.
      angleA.data()[base + i] = float(std::atan2(s, c));
    }
  });
}

// Strictly greater gives 1, equal gives 0. With a ROI in force, pixels outside it keep their
// previous values.
void binarise(const ImageT<uchar>& srcA, ImageT<GREY8>& dstA, float thresholdA) {
  ensureSize(dstA, srcA.width(), srcA.height());
  if (dstA.data() == nullptr) return;
  auto value = [&](uchar vA) { return GREY8(float(vA) > thresholdA ? 1 : 0); };
  if (!srcA.roiInForce()) {
    for (int i = 0; i < srcA.count(); ++i) dstA.data()[i] = value(srcA.data()[i]);
    return;
  }
  // Lines up the corners of the two ROIs: with source corner 10 and target corner 0, column 25 is
  // written to column 15. Positions that fall outside the target are skipped.
  const int dx = dstA.roiX0() - srcA.roiX0(), dy = dstA.roiY0() - srcA.roiY0();
  forEachRowOf(srcA, srcA.roiX0(), srcA.roiY0(), srcA.roiX1(), srcA.roiY1(),
               [&](const uchar* rowA, int lengthA, int x0A, int yA) {
                 const int y = yA + dy;
                 if (y < 0 || y >= dstA.height()) return;
                 for (int i = 0; i < lengthA; ++i) {
                   const int x = x0A + i + dx;
                   if (x >= 0 && x < dstA.width()) *dstA.pixelAddress(x, y) = value(rowA[i]);
                 }
               });
}

// ---------------------------------------------------------------- analysis

void TSteerableRidgeField::bindSource(ImageT<uchar>& sourceA) {
  // Only the address is stored, so the image must stay alive as long as the field may still read
  // it, including later calls to run.
  source = &sourceA;
  width = sourceA.width();
  height = sourceA.height();
  // rowPassImage stands for all four buffers, which are always released and created together.
  if (!rowPassImage.sameSize(sourceA) || rowPassImage.data() == nullptr) {
    rowPassImage.freeBuffer();
    labels.freeBuffer();
    labelGrey.freeBuffer();
    componentImage.freeBuffer();
    if (width > 0 && height > 0) {
      rowPassImage.create(width, height);
      labels.create(width, height);
      labelGrey.create(width, height);
      componentImage.create(width, height);
    }
  }
  sourceA.copyRoiSettings(rowPassImage);
  sourceA.copyRoiSettings(labels);
  sourceA.copyRoiSettings(labelGrey);
  sourceA.copyRoiSettings(componentImage);
  // Every binding resets the parameters, so a normWindow changed beforehand is lost in analyse and
  // reanalyse.
  setParameters();
}

void TSteerableRidgeField::setParameters() {
  parameterA1 = 0.751f;
  parameterA2 = 0.7f;
  normWindow = 5;
}

// In each kernel pair the first runs along the rows and the second down the columns. rowPassImage
// is scratch and is overwritten for each basis.
void TSteerableRidgeField::computeBasis(ImageT<float>* basesA, int countA, const float* const (*kernelsA)[2]) {
  if (source == nullptr) return;
  if (!basesA[0].sameSize(*source) || basesA[0].data() == nullptr)
    for (int i = 0; i < countA; ++i) {
      basesA[i].freeBuffer();
      if (width > 0 && height > 0) basesA[i].create(width, height);
    }
  for (int i = 0; i < countA; ++i) {
    correlateRows9(*source, rowPassImage, kernelsA[i][0]);
    correlateColumns9(rowPassImage, basesA[i], kernelsA[i][1], source->roiX0(), source->roiY0(), source->roiX1(),
                      source->roiY1());
    // Later passes take their region from the basis images, so the source's ROI has to travel with
    // them.
    source->copyRoiSettings(basesA[i]);
  }
}

void TSteerableRidgeField::computeG2Basis() {
  using K = SteerableKernels;
  // The third pair is the first with the directions swapped, and the middle one is the same in
  // both directions. computeOrientation and steer rely on this order.
  static const float* const kernels[3][2] = {{K::g2f1, K::gauss}, {K::g2f3, K::g2f3}, {K::gauss, K::g2f1}};
  computeBasis(g2Basis, 3, kernels);
}

void TSteerableRidgeField::computeH2Basis() {
  using K = SteerableKernels;
  // Runs from the horizontal to the vertical filter: the last two pairs are the first two with
  // rows and columns exchanged.
  static const float* const kernels[4][2] = {
      {K::h2f1, K::gauss}, {K::h2f4, K::h2f3}, {K::h2f3, K::h2f4}, {K::gauss, K::h2f1}};
  computeBasis(h2Basis, 4, kernels);
}

// Needs both basis sets at the same size; otherwise it returns before any coefficient is computed.
void TSteerableRidgeField::computeOrientation() {
  if (!g2Basis[0].sameSize(strength) || strength.data() == nullptr)
    for (ImageT<float>* image : {&strength, &theta, &coefC2, &coefC3}) ensureSize(*image, width, height);
  for (ImageT<float>* image : {&strength, &theta, &coefC2, &coefC3}) g2Basis[0].copyRoiSettings(*image);
  if (strength.data() == nullptr || !g2Basis[0].sameSize(strength)) return;
  for (int i = 1; i < 3; ++i)
    if (!g2Basis[i].sameSize(strength)) return;
  for (const ImageT<float>& basis : h2Basis)
    if (!basis.sameSize(strength)) return;
  const float *ga = g2Basis[0].data(), *gb = g2Basis[1].data(), *gc = g2Basis[2].data();
  const float *ha = h2Basis[0].data(), *hb = h2Basis[1].data(), *hc = h2Basis[2].data(), *hd = h2Basis[3].data();
  float *c2 = coefC2.data(), *c3 = coefC3.data();
  forEachFieldPixel(g2Basis[0], [&](std::int64_t iA) {
    const double a = ga[iA], b = gb[iA], c = gc[iA];
    const double p = ha[iA], q = hb[iA], r = hc[iA], s = hd[iA];
    // c2 and c3 act as cosine and sine of twice the orientation, scaled by the filter energy. With
    // only a = 1 they are 0.5 and 0, so angle 0; with only c = 1, c2 is -0.5 and the halved angle
    // has size pi / 2.
    c2[iA] = float(0.5 * (a * a - c * c) + 0.46875 * (p * p - s * s) + 0.28125 * (q * q - r * r) +
                   0.1875 * (p * r - q * s));
    c3[iA] = float(-(a + c) * b - 0.9375 * (p * q + r * s) - 1.6875 * q * r - 0.1875 * p * s);
  });
  magnitudeAndAngle(coefC2, coefC3, strength, theta);
  g2Basis[0].copyRoiSettings(strength);
  g2Basis[0].copyRoiSettings(theta);
  // Undoes the doubling, leaving theta in -pi/2 .. pi/2. It works in place, so running it twice
  // would halve the angles again.
  forEachFieldPixel(theta, [&](std::int64_t iA) { theta.data()[iA] = float(double(theta.data()[iA]) / 2.0); });
}

void TSteerableRidgeField::steer() {
  if (theta.data() == nullptr) return;
  // From here the two coefficient images are reused for sine and cosine. The orientation
  // coefficients are gone until computeOrientation runs again.
  theta.copyTo(coefC3);
  coefC3.copyTo(coefC2);
  for (int i = 0; i < coefC2.count(); ++i) coefC2.data()[i] = std::cos(coefC2.data()[i]);
  for (int i = 0; i < coefC3.count(); ++i) coefC3.data()[i] = std::sin(coefC3.data()[i]);
  ImageT<float>* outputs[6] = {&steerA, &steerB, &steerC, &steerD, &g2Steered, &h2Steered};
  if (!steerA.sameSize(theta) || steerA.data() == nullptr)
    for (ImageT<float>* image : outputs) ensureSize(*image, width, height);
  if (source != nullptr)
    for (ImageT<float>* image : outputs) source->copyRoiSettings(*image);
  // The ROI and sizes are settled above; if the bases do not match theta, the steered images keep
  // their old content.
  if (!steerA.sameSize(theta) || !g2Basis[0].sameSize(theta) || !h2Basis[0].sameSize(theta)) return;
  const float *ga = g2Basis[0].data(), *gb = g2Basis[1].data(), *gc = g2Basis[2].data();
  const float *ha = h2Basis[0].data(), *hb = h2Basis[1].data(), *hc = h2Basis[2].data(), *hd = h2Basis[3].data();
  float *wa = steerA.data(), *wb = steerB.data(), *wc = steerC.data(), *wd = steerD.data();
  forEachFieldPixel(g2Basis[0], [&](std::int64_t iA) {
    const double ca = coefC2.data()[iA], sa = coefC3.data()[iA];
    // Weights of the three G2 bases. At angle 0 they are 1, 0, 0 and the result is the first basis
    // alone; at pi / 2 they come to 0, 0, 1 and pick the last.
    wa[iA] = float(ca * ca);
    wb[iA] = float(-2.0 * ca * sa);
    wc[iA] = float(sa * sa);
    g2Steered.data()[iA] = float(double(wa[iA]) * ga[iA] + double(wb[iA]) * gb[iA] + double(wc[iA]) * gc[iA]);
    // The same scratch images now take the cubic H2 weights, so g2Steered has to be finished
    // first. At angle 0 only the first H2 basis counts, at pi / 2 the last one with its sign
    // reversed.
    wa[iA] = float(ca * ca * ca);
    wb[iA] = float(-3.0 * ca * ca * sa);
    wc[iA] = float(3.0 * ca * sa * sa);
    wd[iA] = float(-sa * sa * sa);
    h2Steered.data()[iA] = float(double(wa[iA]) * ha[iA] + double(wb[iA]) * hb[iA] + double(wc[iA]) * hc[iA] +
                                 double(wd[iA]) * hd[iA]);
  });
}

// Stops at strength and angle; the steered responses, phase and maps need a run with a higher kind
// or a separate call.
void TSteerableRidgeField::analyse(ImageT<uchar>& sourceA) {
  bindSource(sourceA);
  run(0);
}

void TSteerableRidgeField::reanalyse(const ImageT<uchar>& imageA) {
  // The copy lives in the object, so the bound source stays valid after imageA is gone and imageA
  // may even be one of the field's own maps.
  const_cast<ImageT<uchar>&>(imageA).copyTo(ownCopy);
  analyse(ownCopy);
}

void TSteerableRidgeField::run(int kindA) {
  // Can be called again with another kind on the bound source; the bases and the orientation are
  // then computed anew.
  if (source == nullptr || kindA < 0 || kindA > 4) return;
  computeG2Basis();
  computeH2Basis();
  computeOrientation();
  if (strength.data() != nullptr) {
    // Changes strength in place, so the percentile cut in thresholdStrength works on these
    // rescaled values rather than on raw filter energy.
    strength.normaliseRange(255.0f, 1.0f);
    strength.normaliseLogRange(1.0f, 0.0f);
  }
  switch (kindA) {
    case 1:
      steer();
      break;
    case 2:
      steer();
      normaliseSteeredResponse(normWindow);
      break;
    case 3:
      // No separate steer is needed for kinds 3 and 4, as computePhaseAndMask does it first.
      computePhaseAndMask(0.7f);
      ridgeMapFrom(255.0f);
      break;
    case 4:
      computePhaseAndMask(0.7f);
      ridgeValleyMaps(255.0f);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- phase and maps

void TSteerableRidgeField::thresholdStrength(float fractionA) {
  // Works on a copy so that strength keeps its full range. The fraction goes to the percentile
  // cut, and phaseMap later draws only where this copy is at least 1.
  strength.copyTo(strengthCopy);
  if (strengthCopy.data() == nullptr) return;
  strengthCopy.rescaleRange(255.0f, 0.0f);
  strengthCopy.suppressBelowPercentile(fractionA);
}

// Combines the even and the odd steered response, so steer must have run for the current source.
void TSteerableRidgeField::computePhase() {
  phase.atan2Map(g2Steered, h2Steered);
  g2Steered.copyRoiSettings(phase);
}

void TSteerableRidgeField::computePhaseAndMask(float fractionA) {
  steer();
  thresholdStrength(fractionA);
  computePhase();
}

// Ridges are phases within pi / 2 of zero, valleys the rest up to pi. Both maps come from the same
// phase and strength mask.
void TSteerableRidgeField::phaseMap(ImageT<uchar>& mapA, float scaleA, bool ridgesA) {
  ensureSize(mapA, phase.width(), phase.height());
  phase.copyRoiSettings(mapA);
  if (mapA.data() == nullptr) return;
  // If the mask has another size, s stays 0 and the whole region comes out black.
  const bool masked = strengthCopy.sameSize(phase);
  forEachFieldPixel(phase, [&](std::int64_t iA) {
    const float p = phase.data()[iA];
    const double s = masked ? double(strengthCopy.data()[iA]) : 0.0;
    const double dp = p;
    const bool inRange = ridgesA ? (dp >= -double(halfPiFloatC) && dp <= double(halfPiFloatC))
                                 : ((dp >= -double(piFloatC) && dp <= -double(halfPiFloatC)) || (dp >= double(halfPiFloatC) && dp <= double(piFloatC)));
    // Written as a negated comparison so that a NaN strength is rejected as well.
    if (!inRange || !(std::trunc(s) >= 1.0)) {
      mapA.data()[iA] = 0;
      return;
    }
    const float q = std::cos(p);
    // Squaring removes the sign, so valleys near pi are as bright as ridges near 0. With scale
    // 255, phase 0 gives 255, pi / 4 gives 127 and pi / 2 practically 0, which makes the shared
    // limit harmless.
    const float q2 = float(double(q) * double(q));
    mapA.data()[iA] = scan_detail::clampedByte(std::trunc(double(q2) * double(scaleA)));
  });
}

void TSteerableRidgeField::ridgeMapFrom(float scaleA) { phaseMap(ridgeMap, scaleA, true); }

void TSteerableRidgeField::valleyMapFrom(float scaleA) { phaseMap(valleyMap, scaleA, false); }

void TSteerableRidgeField::ridgeValleyMaps(float scaleA) {
  ridgeMapFrom(scaleA);
  // Valleys are looked for in the ridge map, not in the original image. This replaces source,
  // strength, angles and phase, so afterwards those members describe the ridge map; hence the
  // ridge map is drawn first.
  reanalyse(ridgeMap);
  computePhaseAndMask(0.36f);
  valleyMapFrom(scaleA);
}

// Divides each steered value by the mean absolute value of its nA x nA window, then stretches the
// ratios to 0 .. 255. This evens out contrast between strong and faint areas.
void TSteerableRidgeField::normaliseSteeredResponse(int nA) {
  const int w = g2Steered.width(), h = g2Steered.height();
  if (g2Steered.data() == nullptr) {
    normalisedResponse.freeBuffer();
    return;
  }
  ImageT<float> ratios(w, h);
  normalisedResponse.resize(w, h);
  normalisedResponse.fill(0);
  double lo = 3.4028235e38, hi = -3.4028235e38;
  bool any = false;
  // A window that is empty or larger than the image is not scanned, which leads to the grey fill
  // below.
  if (nA >= 1 && nA <= w && nA <= h) {
    const KernelScan scan = g2Steered.beginKernelScan(nA, nA);
    const double area = double(nA) * double(nA);
    for (int top = scan.y0; top <= scan.y1; ++top)
      for (int left = scan.x0; left <= scan.x1; ++left) {
        float sum = 0.0f;
        for (int j = 0; j < nA; ++j) {
          const float* row = g2Steered.pixelAddress(left, top + j);
          for (int i = 0; i < nA; ++i) sum = float(double(sum) + std::fabs(double(row[i])));
        }
        const float m = float(double(sum) / area);
        // An all-zero window has no usable mean and is skipped, which avoids dividing by zero; it
        // does not take part in lo and hi.
        if (!(m > 0.0f)) continue;
        const int cx = left + scan.halfWidth, cy = top + scan.halfHeight;
        // A centre of 6 in a window of mean 2 gives 3. As the centre is part of its own mean, the
        // ratio cannot exceed nA squared in size, about 25 for a window of 5.
        const float r = float(double(*g2Steered.pixelAddress(cx, cy)) / double(m));
        *ratios.pixelAddress(cx, cy) = r;
        hi = std::max(hi, double(r));
        lo = std::min(lo, double(r));
        any = true;
      }
  }
  g2Steered.copyRoiSettings(normalisedResponse);
  // Clamped into the image so that the first and last index computed from the corners are valid.
  const int x0 = std::clamp(g2Steered.roiX0(), 0, w - 1), y0 = std::clamp(g2Steered.roiY0(), 0, h - 1);
  const int x1 = std::clamp(g2Steered.roiX1(), 0, w - 1), y1 = std::clamp(g2Steered.roiY1(), 0, h - 1);
  const std::int64_t first = std::int64_t(y0) * w + x0, last = std::int64_t(y1) * w + x1;
  if (!any || !(hi > lo)) {
    // No spread to map: a neutral grey.
    normalisedResponse.fill(127);
    return;
  }
  // With lo = -1 and hi = 3 the factor is 63.75, so a ratio of 1 becomes 127. The test above
  // guarantees a divisor greater than 0.
  const float k = float(255.0 / (hi - lo));
  for (std::int64_t i = first; i <= last; ++i)
    normalisedResponse.data()[i] = scan_detail::clampedByte(std::trunc((double(ratios.data()[i]) - lo) * double(k)));
}

// ---------------------------------------------------------------- components

void TSteerableRidgeField::clearComponents() {
  if (labels.data() != nullptr) std::fill(labels.data(), labels.dataEnd(), short(0));
  if (componentImage.data() != nullptr) componentImage.fill(0);
  components.init(0);
  referenceArea = 0.0f;
}

int TSteerableRidgeField::filterComponents(const ImageT<uchar>& srcA, float minAreaA, float minMeanA) {
  // Returns the number of kept components, or -1 when the sizes do not match those set by
  // bindSource or the labelling fails. In both failures the previous results are cleared.
  if (!srcA.sameSize(labels) || labels.width() != width || labels.height() != height || labels.data() == nullptr ||
      !componentImage.sameSize(labels)) {
    clearComponents();
    return -1;
  }
  std::fill(labels.data(), labels.dataEnd(), short(0));
  // The threshold lies below 1, so every non-zero byte is foreground.
  binarise(srcA, labelGrey, 0.007843138f);
  short* area = labels.data();
  const int k = connectComp(reinterpret_cast<const uchar*>(labelGrey.data()), &area, width, height);
  if (k < 0) {
    clearComponents();
    return -1;
  }
  // Label 0 is the background and takes slot 0, so k components need k + 1 entries.
  const int n = k + 1;
  components.init(n);
  components.measure(labels, srcA);
  *components.valid.at(0) = 0;
  referenceArea = 0.0f;
  int kept = 0;
  for (int i = 1; i < n; ++i) {
    const CComp& c = *components.components.at(i);
    // Components exactly at a limit are kept. With limits 20 and 50, an area of 40 and a value sum
    // of 2400 has mean 60 and stays.
    const bool keep = !(minAreaA > c.area) && !(minMeanA > c.valueSum / c.area);
    *components.valid.at(i) = keep ? 1 : 0;
    if (keep) referenceArea = std::max(referenceArea, c.area), ++kept;
  }
  // Needs a second pass because the reference is the largest kept area, known only once all have
  // been tested.
  for (int i = 1; i < n; ++i)
    if (*components.valid.at(i) != 0) {
      CComp& c = *components.components.at(i);
      // valueSum changes meaning here from sum to display grey, so the mean can no longer be
      // derived from it. An area of 100 against a reference of 400 gives 127.5, the largest gives
      // 255.
      c.valueSum = float(std::sqrt(double(c.area) / double(referenceArea)) * 255.0);
    }
  // Checks the range before looking up the entry, so an unexpected label never indexes outside the
  // table.
  auto keptLabel = [&](short labelA) { return labelA > 0 && labelA < n && *components.valid.at(labelA) != 0; };
  auto paint = [&](short labelA) -> uchar {
    return keptLabel(labelA) ? scan_detail::lowByte(components.components.at(labelA)->valueSum) : 0;
  };
  if (!labels.roiInForce()) {
    for (int i = 0; i < labels.count(); ++i) componentImage.data()[i] = paint(labels.data()[i]);
    return kept;
  }
  // Shifts from the ROI corner of labels to that of componentImage, as binarise does between its
  // images.
  const int dx = componentImage.roiX0() - labels.roiX0(), dy = componentImage.roiY0() - labels.roiY0();
  forEachRowOf(labels, labels.roiX0(), labels.roiY0(), labels.roiX1(), labels.roiY1(),
               [&](short* rowA, int lengthA, int x0A, int yA) {
                 for (int i = 0; i < lengthA; ++i) {
                   const uchar v = paint(rowA[i]);
                   // With a ROI in force, rejected labels are also erased, so inside it labels
                   // then holds kept components only.
                   if (!keptLabel(rowA[i])) rowA[i] = 0;
                   const int x = x0A + i + dx, y = yA + dy;
                   if (x >= 0 && y >= 0 && x < componentImage.width() && y < componentImage.height())
                     *componentImage.pixelAddress(x, y) = v;
                 }
               });
  return kept;
}

}  // namespace Nuvx
