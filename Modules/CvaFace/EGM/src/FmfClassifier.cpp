/*
 * Rates how strongly a face image carries a regular grid of peaks in its frequency spectrum.
 * spectrum7 drives the work: it cuts a square around the face, fades its borders, centres it in a
 * power-of-two canvas, transforms the two derivative images, evens out the amplitudes ring by ring
 * and returns the share that falls on strong grid cells. An image it cannot rate gives 1000. The
 * steps pass data through member buffers, so their order is fixed and one object must not serve
 * two calls at once. Masks, ring indices and the transform plan are kept between calls and rebuilt
 * when the canvas side changes.
 */
#include "EGM/FmfClassifier.h"

#include "CvaImage/Image.h"
#include "ErrorFrame.h"
#include "core/Notification.h"
#include "platform/ipp/fft.h"
#include "platform/ipp/types.h"

#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

namespace {

// These fixed names go into the reported text and the error origin in place of the real file and
// function.
constexpr const char* fmfSourceC = "EGM/src/FmfClassifier";
constexpr const char* fmfFunctionC = "kqegm::FmfClassifier::spectrum7";

// Placed as callers and logs know it.
constexpr kqxcp::ErrorOrigin knownAt(unsigned lineA) { return {.source = fmfSourceC, .line = lineA}; }

// The crop of side mA weighted by the separable Hanning window.
void applyHanningWindow(std::vector<float>& cropA, unsigned mA) {
  // The window is periodic: for side 4 it is 0, 0.5, 1, 0.5, so the first row and column of the
  // crop become zero and the peak lies at mA / 2.
  std::vector<float> window(mA);
  const float ramp = static_cast<float>(2.0 * 3.14159265358979323846 / double(mA));
  for (unsigned i = 0; i < mA; ++i) window[i] = 0.5f - 0.5f * std::cos(float(i) * ramp);
  // The weight is the geometric mean of the row and column factors, so 0.5 and 0.5 give 0.5 rather
  // than 0.25.
  for (unsigned y = 0; y < mA; ++y)
    for (unsigned x = 0; x < mA; ++x) cropA[std::size_t(y) * mA + x] *= std::sqrt(window[y] * window[x]);
}

// The crop of side mA in the middle of a zero image of side nA.
std::vector<float> centredCanvas(const std::vector<float>& cropA, unsigned mA, unsigned nA) {
  std::vector<float> canvas(std::size_t(nA) * nA, 0.0f);
  // Needs mA <= nA, or the unsigned difference wraps. A crop of 101 in a canvas of 128 gets 13
  // zero columns before it and 14 after.
  const unsigned offset = (nA - mA) / 2;
  for (unsigned y = 0; y < mA; ++y)
    for (unsigned x = 0; x < mA; ++x) canvas[std::size_t(y + offset) * nA + x + offset] = cropA[std::size_t(y) * mA + x];
  return canvas;
}

// A failure of a step: reported on the error channel, then thrown from the
// line callers and logs know for its kind.
[[noreturn]] void failStep(const std::string& textA, unsigned lineA) {
  kqntc::error << fmfFunctionC << ": " << textA << kqntc::notify;
  kqegm::throwError(textA, nullptr, knownAt(lineA));
}

}  // namespace

namespace kqegm {

std::vector<float> FmfClassifier::cropFace(const wtimg::Image& grayA, wtimg::Point2DT<int> eye1A,
                                           wtimg::Point2DT<int> eye2A, unsigned& sideA) const {
  // The centre is the midpoint of the eyes moved by half their distance at right angles to the
  // line between them. Eyes at (100, 100) and (160, 100) give d = 60 and the centre (130, 130).
  // Exchanging the two eyes moves it the other way, to (130, 70), so their order matters.
  const float dx2 = static_cast<float>(std::pow(double(eye1A.x - eye2A.x), 2.0));
  const float dy2 = static_cast<float>(std::pow(double(eye1A.y - eye2A.y), 2.0));
  const float d = std::sqrt(dx2 + dy2);
  const float cx = float(eye1A.x + eye1A.y + eye2A.x - eye2A.y) / 2.0f;
  const float cy = float(eye1A.y - eye1A.x + eye2A.y + eye2A.x) / 2.0f;
  // The side is twice the eye distance, rounded, and limited at both ends: the upper bound also
  // bounds the size of the transform, the lower one covers eyes at the same point.
  int side = static_cast<int>(2.0f * d + 0.5f);
  side = std::min(side, int(maxCropSideC));
  side = std::max(side, 3);
  const int half = side / 2;
  int x0 = static_cast<int>(cx - float(half)), y0 = static_cast<int>(cy - float(half));
  int width = side, height = side;
  const int imageWidth = int(grayA.width()), imageHeight = int(grayA.height());
  // The square is cut to the image in two steps: a negative start shortens it and moves to 0, then
  // the far edge is cut. With x0 = 70, width 120 and an image 150 wide, 189 >= 150 leaves a width
  // of 80.
  if (x0 < 0) width = side + x0, x0 = 0;
  if (y0 < 0) height = side + y0, y0 = 0;
  if (x0 + width - 1 >= imageWidth) width = imageWidth - x0;
  if (y0 + height - 1 >= imageHeight) height = imageHeight - y0;
  // This also catches the zero or negative sizes of a square that lies outside the image. The
  // empty result tells spectrum7 to give 1000, and sideA keeps its old value.
  if (width < 10 || height < 10) {
    kqntc::warning << "kqegm::FmfClassifier::cropFace" << "(" << 583 << "): cropWidthL and/or cropHeightL lt 10."
                   << kqntc::notify;
    return {};
  }
  // The buffer keeps the full side even when the square was cut; the pixels found start at its top
  // left corner and the rest stays zero.
  std::vector<float> crop(std::size_t(side) * side, 0.0f);
  for (int y = 0; y < height; ++y) {
    // Rows are taken to lie exactly width() bytes apart, which holds because spectrum7 turns
    // padded images away first.
    const std::uint8_t* row = grayA.bytePixelPtr() + std::size_t(y0 + y) * grayA.width() + x0;
    for (int x = 0; x < width; ++x) crop[std::size_t(y) * side + x] = row[x];
  }
  sideA = unsigned(side);
  return crop;
}

struct FmfClassifier::Spectrum {
  std::vector<platform::ipp::Complex32f> plane;
};

FmfClassifier::FmfClassifier() : spectrumM(std::make_unique<Spectrum>()) {}
// Defaulted here and not earlier, because unique_ptr needs the complete Spectrum type to delete
// it.
FmfClassifier::~FmfClassifier() = default;

// dx and dy are real: one complex transform of dx + i dy gives both spectra,
// X[k] = (Z[k] + conj(Z[-k])) / 2 and Y[k] = (Z[k] - conj(Z[-k])) / 2i.
void FmfClassifier::amplitudeSpectra(unsigned nA, int orderA) {
  platform::ipp::IppStatus status = platform::ipp::kOk;
  // The plan is reused while the order stays the same. fftOrderM is set to -1 before the attempt,
  // so after a failed creation the next call tries again.
  if (fftOrderM != orderA) {
    fftM.reset();
    fftOrderM = -1;
    status = platform::ipp::Fft2D::Create(orderA, orderA, platform::ipp::FftScaling::kNone, &fftM);
    if (status == platform::ipp::kOk) fftOrderM = orderA;
  }
  std::vector<platform::ipp::Complex32f>& plane = spectrumM->plane;
  plane.resize(std::size_t(nA) * nA);
  // The copy into plane frees dxM and dyM, which are overwritten with the amplitudes below.
  for (std::size_t k = 0; k < plane.size(); ++k) plane[k] = {dxM[k], dyM[k]};
  if (status == platform::ipp::kOk) {
    // The transform takes its row distance in bytes, not in elements.
    const int step = fftM->width() * int(sizeof(platform::ipp::Complex32f));
    status = fftM->Forward(plane.data(), step, plane.data(), step);
  }
  if (status != platform::ipp::kOk)
    kqegm::throwError(std::string("transform failed: ") + platform::ipp::StatusText(status), nullptr);
  for (unsigned row = 0; row < nA; ++row) {
    const platform::ipp::Complex32f* z = &plane[std::size_t(row) * nA];
    // The entry for the negative frequency wraps around: row 0 is its own mirror, and for side 128
    // row 1 pairs with row 127. The columns follow the same rule.
    const platform::ipp::Complex32f* mirrored = &plane[std::size_t((nA - row) % nA) * nA];
    for (unsigned col = 0; col < nA; ++col) {
      const platform::ipp::Complex32f a = z[col], b = mirrored[(nA - col) % nA];
      // The division by i in Y turns the value but does not change its length, so the parts can be
      // used directly and the factor 1/2 is applied after the root.
      const float xr = a.re + b.re, xi = a.im - b.im, yr = a.im + b.im, yi = a.re - b.re;
      const std::size_t k = std::size_t(row) * nA + col;
      dxM[k] = 0.5f * std::sqrt(xr * xr + xi * xi);
      dyM[k] = 0.5f * std::sqrt(yr * yr + yi * yi);
    }
  }
}

void FmfClassifier::createMaskCircle(unsigned nA, float r1A, float r2A) {
  // Marks with 1 the cells whose distance from the centre lies between the two radii, given as
  // fractions of the side. For side 128 with 0.17 and 0.47 that is 21.76 to 60.16 cells.
  ringMaskM.assign(std::size_t(nA) * nA, 0.0f);
  const int centre = int(nA / 2);
  const float low = r1A * float(nA), high = r2A * float(nA);
  for (unsigned row = 0; row < nA; ++row)
    for (unsigned col = 0; col < nA; ++col) {
      // Offsets count from 1, so for side 128 the distance is zero at row and column 63.
      const float dr = float(int(row) + 1 - centre), dc = float(int(col) + 1 - centre);
      float value = std::sqrt(dr * dr + dc * dc);
      if (value < low || value > high) value = 0.0f;
      ringMaskM[std::size_t(row) * nA + col] = value > 0.1f ? 1.0f : value;
    }
}

void FmfClassifier::createMaskGrep(unsigned nA) {
  // Grid points lie 16 cells apart, starting from the bottom left corner: for side 128 they fall
  // on rows 127, 111, down to 15 and columns 0, 16, up to 112.
  std::vector<float> points(std::size_t(nA) * nA, 0.0f);
  for (unsigned a = 0; a <= (nA - 1) / 16; ++a)
    for (unsigned b = 0; b <= (nA - 1) / 16; ++b) points[std::size_t(nA - 1 - 16 * a) * nA + 16 * b] = 1.0f;
  // Starting from a copy lets the outermost rows and columns, which the loop below skips, keep
  // their own points.
  latticeM = points;
  for (unsigned row = 1; row + 1 < nA; ++row)
    for (unsigned col = 1; col + 1 < nA; ++col) {
      // Each inner cell sums its 3 x 3 surroundings in the untouched points array, which widens a
      // point by one cell on every side. Summing in latticeM itself would spread points further as
      // the loop advances.
      float neighbourhood = 0.0f;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) neighbourhood += points[std::size_t(int(row) + dr) * nA + unsigned(int(col) + dc)];
      latticeM[std::size_t(row) * nA + col] = neighbourhood;
    }
  for (float& value : latticeM) value = value > 0.001f ? 1.0f : value;
}

void FmfClassifier::createRings(unsigned nA, unsigned ringsA) {
  ringCountsM.assign(ringsA, 0.0f);
  ringOfM.resize(std::size_t(nA) * nA);
  // Indices past the middle stand for negative frequencies and are folded back: for side 128
  // column 64 stays 64 and column 65 becomes 63. The rings thus lie around the corner (0, 0), the
  // layout before the shift.
  const double limit = nA * 0.5 + 1;
  for (unsigned i = 0; i < nA; ++i)
    for (unsigned j = 0; j < nA; ++j) {
      const float dj = float(j < limit ? j : nA - j), di = float(i < limit ? i : nA - i);
      // The ring number is the rounded distance. For side 128 the largest is 91, well within the
      // 182 rings that spectrum7 provides.
      const unsigned r = static_cast<unsigned>(std::sqrt(dj * dj + di * di) + 0.5f);
      ringOfM[std::size_t(i) * nA + j] = r;
      ringCountsM[r] += 1.0f;
    }
}

void FmfClassifier::getNormalizedFFT(unsigned nA, unsigned ringsA) {
  // Needs the amplitudes from amplitudeSpectra and the rings from createRings. Dividing by the
  // ring mean removes the general fall of the spectrum with frequency: an amplitude of 6 in a ring
  // with mean 2 becomes 3.
  ringSumsM.assign(ringsA, 0.0f);
  normalizedM.resize(std::size_t(nA) * nA);
  for (std::size_t k = 0; k < normalizedM.size(); ++k) {
    normalizedM[k] = dxM[k] + dyM[k];
    ringSumsM[ringOfM[k]] += normalizedM[k];
  }
  for (unsigned r = 0; r < ringsA; ++r)
    if (ringCountsM[r] > 0.0f) ringSumsM[r] /= ringCountsM[r];
  for (std::size_t k = 0; k < normalizedM.size(); ++k) normalizedM[k] /= ringSumsM[ringOfM[k]];
}

void FmfClassifier::shiftOriginToImageCenter(std::vector<float>& planeA, unsigned nA) {
  swappedM.resize(planeA.size());
  // For side 128 the zero frequency moves from cell (0, 0) to (64, 64), with the second half
  // wrapping to the front. The result is built in swappedM, whose storage is then exchanged with
  // the plane's.
  const unsigned half = nA / 2;
  for (unsigned row = 0; row < nA; ++row) {
    const float* from = &planeA[std::size_t(row) * nA];
    float* to = &swappedM[std::size_t((row + half) % nA) * nA];
    for (unsigned col = 0; col < nA; ++col) to[(col + half) % nA] = from[col];
  }
  planeA.swap(swappedM);
}

float FmfClassifier::calculateQualityMeasure(unsigned nA, float levelA) const {
  // s1 collects the whole ring, s2 just the grid cells above the level. At level 2.3 a grid cell
  // of 3.0 adds 3.0 to both sums, one of 2.0 adds to s1 alone.
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t k = 0; k < std::size_t(nA) * nA; ++k) {
    const float product = ringMaskM[k] * normalizedM[k];
    s1 += product;
    const float above = product > levelA ? 1.0f : (product < levelA ? 0.0f : product);
    s2 += product * latticeM[k] * above;
  }
  return static_cast<float>(float(s2) / float(s1));
}

void FmfClassifier::calculateDerivatives(const std::vector<float>& canvasA, unsigned nA) {
  // The last column of dxM and the last row of dyM have no following neighbour and stay zero.
  dxM.assign(std::size_t(nA) * nA, 0.0f);
  dyM.assign(std::size_t(nA) * nA, 0.0f);
  for (unsigned row = 0; row < nA; ++row)
    for (unsigned x = 0; x + 1 < nA; ++x)
      dxM[std::size_t(row) * nA + x] =
          std::fabs(canvasA[std::size_t(row) * nA + x + 1] - canvasA[std::size_t(row) * nA + x]);
  for (unsigned y = 0; y + 1 < nA; ++y)
    for (unsigned col = 0; col < nA; ++col)
      dyM[std::size_t(y) * nA + col] =
          std::fabs(canvasA[std::size_t(y + 1) * nA + col] - canvasA[std::size_t(y) * nA + col]);
}

float FmfClassifier::spectrum7(const wtimg::Image& imageA, wtimg::Point2DT<int> eye1A, wtimg::Point2DT<int> eye2A) {
  // Names the stage being worked on, so that the handlers below can say where a failure arose.
  std::string step;
  try {
    step = "prepare input image";
    // A grey image is read as it is (its grey copy would be the same).
    std::unique_ptr<wtimg::Image> converted;
    if (imageA.channelSequence() != wtimg::channelSequenceGray)
      converted.reset(imageA.convertToGray(0.212671f, 0.71516f, 0.072169f));
    const wtimg::Image& gray = converted ? *converted : imageA;
    // Padded rows are not read: the worst result, not the best 0.
    if (gray.rowPadding() > 0) {
      std::cerr << "unsupported rowpadding: " << gray.rowPadding() << ".\n" << std::flush;
      return 1000.0f;
    }
    step = "crop face";
    unsigned m = 0;
    std::vector<float> crop = cropFace(gray, eye1A, eye2A, m);
    if (crop.empty()) return 1000.0f;
    step = "apply hanning window";
    const float lnM = static_cast<float>(std::log(double(m))), ln2 = static_cast<float>(std::log(2.0));
    // Gives the first power of two above the crop side: for m = 120 the logarithm is 6.9, k
    // becomes 7 and n 128.
    const int k = static_cast<int>(double(lnM) / double(ln2) + 1.0);
    const unsigned n = 1u << k;
    const unsigned rings = static_cast<unsigned>(std::sqrt(2.0f) * float(n)) + 1;
    applyHanningWindow(crop, m);
    step = "create image of size 2^n";
    const std::vector<float> canvas = centredCanvas(crop, m, n);
    step = "calc derivative in x and y direction";
    calculateDerivatives(canvas, n);
    step = "calc fft";
    amplitudeSpectra(n, k);
    if (maskSideM != n) {  // the masks and ring indices depend on the side alone
      // Cleared while the masks are rebuilt, so that an exception half way does not leave a mixed
      // set that the next call would take as complete.
      maskSideM = 0;
      step = "calc mask circle";
      createMaskCircle(n, 0.17f, 0.47f);
      step = "calc mask grep";
      createMaskGrep(n);
      step = "calc rings";
      createRings(n, rings);
      maskSideM = n;
    }
    step = "calc getNormalizedFFT";
    getNormalizedFFT(n, rings);
    // Must follow the normalisation, because ringOfM is laid out for the unshifted spectrum while
    // the masks expect a central origin.
    shiftOriginToImageCenter(normalizedM, n);
    step = "calc final result";
    return calculateQualityMeasure(n, 2.3f);
  } catch (const kqxcp::Exception& e) {
    // Each kind of exception gets its own origin number. What failStep throws from a handler
    // leaves the function and is not caught by the handlers beside it.
    failStep("step: " + step + ": kqxcp caught: " + (e.getMessage() ? e.getMessage() : ""), 1070);
  } catch (const std::exception& e) {
    failStep("step: " + step + ": std exc caught: " + e.what(), 1082);
  } catch (int value) {
    failStep("step: " + step + ": int exc caught: " + std::to_string(value), 1094);
  } catch (...) {
    failStep("step: " + step + ": unknown exc caught: ", 1105);
  }
}

}  // namespace kqegm
