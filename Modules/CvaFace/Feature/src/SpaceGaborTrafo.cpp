/*
 * Computes Gabor responses, as magnitude and phase, at single image points by direct summation
 * over the pixels. Construction builds a real and an imaginary kernel for each pair of frequency
 * and orientation, and the largest kernel sets the zero margin laid round the image, so
 * computeKernels must run before allocateImage. setImage stores a grey copy inside that margin,
 * and both transform overloads then call response for each kernel if the point lies in the image.
 * Results run through the orientations of one frequency before the next, with phases after all
 * magnitudes.
 */
#include "Feature/SpaceGaborTrafo.h"

#include "TransformSupport.h"

#include "CvaImage/Image.h"
#include "Feature/FeatureImage.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <new>
#include <source_location>
#include <sstream>

namespace kqfea {

namespace {

// Refusals name the source, lines and function texts callers and logs know.
constexpr detail::ErrorSource spaceC{"Feature/src/SpaceGaborTrafo", "$Revision: 1.21 $"};
constexpr const char* spaceTransformC = "kqfea::SpaceGaborTrafo::transform";
constexpr const char* spaceSetImageC = "kqfea::SpaceGaborTrafo::setImage";
constexpr float spacePiF = 3.14159265358979f;
constexpr float spaceTwoPiF = 6.28318530717959f;
// Largest kernel radius: beyond it one kernel alone would take gigabytes.
constexpr float spaceRadiusLimitC = 4096.0f;

// Offsets of a kernel of size S: x from xLow, y from yHigh down, radius m.
struct KernelGrid {
  unsigned size;
  int xLow;
  int yHigh;
  int radius;
};

// A positive resolution fixes the size: 5 gives offsets -2 to 2, while 6 gives x from -2 to 3 and
// y from 2 down to -3, still with radius 2. Zero derives the size from the envelope width sigma /
// k times the accuracy: sigma 6, k 1.5 and accuracy 2 give radius 8 and size 17.
KernelGrid spaceKernelGrid(int resolutionA, float sigmaA, float kA, float accuracyA,
                           std::source_location whereA = std::source_location::current()) {
  if (resolutionA > 0) {
    const int s = resolutionA;
    if (s % 2 != 0) return {unsigned(s), -(s - 1) / 2, (s - 1) / 2, (s - 1) / 2};
    return {unsigned(s), -(s / 2 - 1), s / 2 - 1, s / 2 - 1};
  }
  const float radius = float(sigmaA / kA) * accuracyA;
  // A zero or negative wave number, or an accuracy beyond reason, has no kernel.
  if (!(radius >= 0.0f && radius <= spaceRadiusLimitC))
    detail::raise(spaceC,
                  "SpaceGaborTrafo::computeKernels(...): kernel radius " + std::to_string(radius) + " (sigma " +
                      std::to_string(sigmaA) + ", k " + std::to_string(kA) + ", accuracy " + std::to_string(accuracyA) +
                      ") is not within 0 .. " + std::to_string(int(spaceRadiusLimitC)) + ".",
                  0, nullptr, whereA);
  // The fraction is cut off, so a radius of 8.7 also gives 8; the derived size is odd and the grid
  // symmetric.
  const int m = int(radius);
  return {unsigned(2 * m + 1), -m, m, m};
}

// Wave numbers form a geometric series: with kMaxA 1.5 and factorA 0.5, frequency 2 gets 0.375. A
// factor below 1 makes the later kernels larger.
float spaceWaveNumber(float kMaxA, float factorA, unsigned fA) {
  return float(std::pow(double(factorA), int(fA))) * kMaxA;
}

// K in 64 bits: a wrapped count would index past the kernel lists.
unsigned spaceKernelCount(unsigned nFrequenciesA, unsigned nOrientationsA) {
  const std::uint64_t count = std::uint64_t(nFrequenciesA) * nOrientationsA;
  // Half the range is the limit because phases are stored at index i + nKernelsM, which must also
  // fit in unsigned.
  if (count > std::numeric_limits<unsigned>::max() / 2) throw std::bad_alloc();
  return unsigned(count);
}

// The stream in the C locale, floats in their default format.
std::ostringstream spaceClassicStream() {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  return out;
}

}  // namespace

SpaceGaborTrafo::SpaceGaborTrafo() = default;

SpaceGaborTrafo::SpaceGaborTrafo(unsigned widthA, unsigned heightA, unsigned nFrequenciesA, unsigned nOrientationsA,
                                 float kMaxA, float factorA, float sigmaA, float accuracyA, int resolutionA,
                                 float angleA, bool)
    : widthM(widthA), heightM(heightA), nFrequenciesM(nFrequenciesA), nOrientationsM(nOrientationsA),
      nKernelsM(spaceKernelCount(nFrequenciesA, nOrientationsA)), kMaxM(kMaxA), factorM(factorA), sigmaM(sigmaA),
      accuracyM(accuracyA), angleM(angleA) {
  computeKernels(resolutionA);
  allocateImage();
}

SpaceGaborTrafo::~SpaceGaborTrafo() = default;

// Fills the kernel lists from the current parameters and ends by setting marginM. Any padded image
// allocated before has the old margin, so allocateImage has to follow.
void SpaceGaborTrafo::computeKernels(int resolutionA) {
  if (resolutionA < 0)
    // Placed and named as callers and logs know it.
    detail::raise(spaceC,
                  "SpaceGaborTrafo::computeKernels(...): The kernel resolution must be greater than or equal to zero.",
                  501, "kqfea::SpaceGaborTrafo::computeKernels");
  // The limit is 8193, the size that the largest permitted radius of 4096 yields, so given and
  // derived sizes share one bound.
  if (resolutionA > int(2 * spaceRadiusLimitC + 1))
    detail::raise(spaceC,
                  "SpaceGaborTrafo::computeKernels(...): kernel resolution " + std::to_string(resolutionA) +
                      " is above " + std::to_string(int(2 * spaceRadiusLimitC + 1)) + ".");
  // Every size first: a refused one leaves the kernels as they were.
  std::vector<KernelGrid> grids;
  for (unsigned f = 0; f < nFrequenciesM; ++f)
    grids.push_back(spaceKernelGrid(resolutionA, sigmaM, spaceWaveNumber(kMaxM, factorM, f), accuracyM));
  resolutionsM.assign(nFrequenciesM, 0);
  realKernelsM.resize(nKernelsM);
  imagKernelsM.resize(nKernelsM);
  // A Gaussian under a cosine still has a mean, in proportion exp(-sigma^2 / 2) to the plain
  // envelope. Subtracting it from the cosine makes the real kernel sum to nearly zero, so uniform
  // brightness gives almost no response.
  const float dc = dcFreeM ? std::exp(-sigmaM * sigmaM / 2.0f) : 0.0f;
  unsigned largest = 0;
  for (unsigned f = 0; f < nFrequenciesM; ++f) {
    const KernelGrid grid = grids[f];
    resolutionsM[f] = grid.size;
    largest = std::max(largest, grid.size);
    const float k = spaceWaveNumber(kMaxM, factorM, f);
    // This is the envelope's variance in pixels: sigma 6 and k 1.5 give 16. It widens as k falls,
    // so each frequency covers the same number of waves.
    const float g = (sigmaM / k) * (sigmaM / k);
    const std::size_t s = grid.size;
    for (unsigned o = 0; o < nOrientationsM; ++o) {
      // This flat index is taken apart again elsewhere by dividing by nOrientationsM, so the order
      // of the two loops must stay.
      const unsigned i = f * nOrientationsM + o;
      // Orientations divide half a turn evenly: with 8 of them and angleM 0, number 2 lies at 45
      // degrees. angleM shifts them all, counted in orientation steps.
      const float phi = (angleM + float(o)) * spacePiF / float(nOrientationsM);
      const float c = std::cos(phi), sn = std::sin(phi);
      // make_unique zeroes the array, which the loop below relies on when it skips cells outside
      // the disc.
      realKernelsM[i] = std::make_unique<float[]>(s * s);
      imagKernelsM[i] = std::make_unique<float[]>(s * s);
      for (std::size_t r = 0; r < s; ++r)
        for (std::size_t col = 0; col < s; ++col) {
          // Rows run downwards while y counts upwards, hence the subtraction; row 0 holds the
          // highest y.
          const int x = grid.xLow + int(col), y = grid.yHigh - int(r);
          if (x * x + y * y > grid.radius * grid.radius) continue;
          const float envelope = std::exp(-float(x * x + y * y) / (2.0f * g)) / g;
          const float phase = k * (float(x) * c + float(y) * sn);
          realKernelsM[i][r * s + col] = envelope * (std::cos(phase) - dc);
          imagKernelsM[i][r * s + col] = envelope * std::sin(phase);
        }
    }
  }
  // An even size 6 reaches 3 pixels to one side of the anchor and 2 to the other, and an odd size
  // 17 reaches 8 to both. The margins of 3 and 9 computed here cover those reaches.
  marginM = (largest + 1) / 2;
}

// Sizes the padded image from widthM, heightM and marginM, all of which must be set before, and
// fills it with zeros, discarding any earlier pixels.
void SpaceGaborTrafo::allocateImage() {
  const std::size_t width = std::size_t(widthM) + 2 * marginM, height = std::size_t(heightM) + 2 * marginM;
  // A product that does not fit would wrap into a small array.
  if (height != 0 && width > paddedImageM.max_size() / height) throw std::bad_alloc();
  paddedImageM.assign(width * height, 0.0f);
  // The step is in bytes at 4 per float: width 100 with margin 9 gives 118 floats and a step of
  // 472.
  rowStepM = unsigned(4 * width);
}

bool SpaceGaborTrafo::inside(wtimg::Point2DT<int> pointA) const {
  // The signs are tested first, since a negative coordinate cast to unsigned would become a huge
  // value.
  return pointA.x >= 0 && pointA.y >= 0 && unsigned(pointA.x) < widthM && unsigned(pointA.y) < heightM;
}

// Replaces the image and takes over its dimensions, which may differ from those given at
// construction. The kernels do not depend on the image size and stay in use.
void SpaceGaborTrafo::setImage(const wtimg::Image& imageA) {
  if (imageA.padded())
    detail::raise(spaceC, "SpaceGaborTrafo::setImage(...): class does not work for images with padding yet!", 165,
                  spaceSetImageC);
  widthM = imageA.width();
  heightM = imageA.height();
  roiWidthM = roiHeightM = 1;
  allocateImage();
  const std::size_t padded = std::size_t(widthM) + 2 * marginM;
  // The grey values are packed without a margin, so they need a buffer of their own before they
  // are copied row by row into the padded image.
  std::vector<float> gray(std::size_t(widthM) * heightM);
  platform::ipp::IppStatus status = platform::ipp::kOk;
  switch (detail::toGray(imageA, gray.data(), status)) {
    case detail::GrayInput::notGray:
      detail::raise(spaceC, "SpaceGaborTrafo::setImage(...): undefined channel sequence given.", 240, spaceSetImageC);
    case detail::GrayInput::notRgbOrBgr:
      detail::raise(spaceC, "SpaceGaborTrafo::setImage(...): undefined channel sequence given.", 279, spaceSetImageC);
    case detail::GrayInput::badChannelCount:
      detail::raise(spaceC, "SpaceGaborTrafo::setImage(...): undefined number of channels used.", 313, spaceSetImageC);
    case detail::GrayInput::ok: break;
  }
  for (std::size_t y = 0; y < heightM; ++y)
    std::copy_n(gray.data() + y * widthM, widthM, paddedImageM.data() + (y + marginM) * padded + marginM);
  imageSetM = true;
}

void SpaceGaborTrafo::setTransformationPoint(wtimg::Point2DT<int> pointA) {
  pointM = pointA;
  pointSetM = true;
}

// Expects iA below nKernelsM and a point inside the image. The first implies at least one
// orientation, so the division below is never by zero.
void SpaceGaborTrafo::response(unsigned iA, wtimg::Point2DT<int> pointA, float& magnitudeA, float& phaseA) const {
  const unsigned s = resolutionsM[iA / nOrientationsM];
  // The anchor is the kernel column with x offset 0, and likewise the row with y offset 0: index 2
  // for size 5 and also for size 6.
  const unsigned anchor = s % 2 != 0 ? (s - 1) / 2 : s / 2 - 1;
  const std::size_t padded = std::size_t(widthM) + 2 * marginM;
  // The general filter's sum: the kernel reflected in both axes around the
  // anchor. Points inside the image never reach past the margin.
  const float* real = realKernelsM[iA].get();
  const float* imag = imagKernelsM[iA].get();
  const std::size_t baseRow = std::size_t(pointA.y) + marginM + anchor;
  const std::size_t baseColumn = std::size_t(pointA.x) + marginM + anchor;
  double re = 0.0, im = 0.0;
  for (std::size_t j = 0; j < s; ++j) {
    // Rows and columns both run backwards from the base, so kernel column i meets the pixel at
    // pointA.x + anchor - i. For size 5 these are the offsets 2 down to -2.
    const float* pixels = paddedImageM.data() + (baseRow - j) * padded + baseColumn;
    for (std::size_t i = 0; i < s; ++i) {
      const float value = pixels[-std::ptrdiff_t(i)];
      // Summing in double keeps rounding errors small over the many terms of a large kernel; the
      // result is narrowed to float afterwards.
      re += double(real[j * s + i]) * value;
      im += double(imag[j * s + i]) * value;
    }
  }
  const float reF = float(re), imF = float(im);
  const float magnitude = std::sqrt(reF * reF + imF * imF);
  // A response this weak has no meaningful direction, so both values become zero, which also
  // avoids a division by zero below.
  if (magnitude <= 0.00001f) {
    magnitudeA = phaseA = 0.0f;
    return;
  }
  magnitudeA = magnitude;
  // Rounding can push the quotient slightly past 1, where acos would return NaN, hence the clamp.
  const float phase = std::acos(std::clamp(reF / magnitude, -1.0f, 1.0f));
  // acos covers 0 to pi only, so the sign of the imaginary part selects the other half: real 0 and
  // imaginary -1 give pi / 2, turned into 3 pi / 2.
  phaseA = imF < 0.0f ? spaceTwoPiF - phase : phase;
}

// Writes the feature vector of the one point set by setTransformationPoint and leaves the vectors
// of other points untouched. The three parameters are written to featuresA before the checks, so
// they stay changed when a check throws.
void SpaceGaborTrafo::transform(const wtimg::Image& imageA, FeatureImage& featuresA) {
  featuresA.setKMax(kMaxM);
  featuresA.setFactor(factorM);
  featuresA.setSigma(sigmaM);
  // An image set earlier stays in use, and imageA then serves for the size comparison alone. To
  // transform new pixels, call setImage first.
  if (!imageSetM) setImage(imageA);
  if (!pointSetM)
    detail::raise(spaceC, "SpaceGaborTrafo::transform(...): no transformation point was set before.", 871,
                  spaceTransformC);
  if (imageA.width() != widthM || imageA.height() != heightM)
    detail::raise(
        spaceC,
        "SpaceGaborTrafo::transform(...): image characteristics differ from the characteristics of the image set "
        "before.",
        883, spaceTransformC);
  if (featuresA.width() != widthM || featuresA.height() != heightM || featuresA.nFrequencies() != nFrequenciesM ||
      featuresA.nOrientations() < 0 || unsigned(featuresA.nOrientations()) != nOrientationsM)
    detail::raise(
        spaceC,
        "SpaceGaborTrafo::transform(...): size or no. of frequencies or no. of orientations of FeatureImage differ "
        "from the corresponding values of the current SpaceGaborTrafo instance!",
        900, spaceTransformC);
  // A point outside the image has no vector in the feature image.
  if (inside(pointM)) {
    // Vectors lie row by row: in an image 100 wide, point (3, 2) has the vector number 203.
    float* vector = featuresA.data() + (std::size_t(pointM.y) * widthM + pointM.x) * featuresA.featureLength();
    const bool withPhase = featuresA.featureType() == absPhaseC;
    for (unsigned i = 0; i < nKernelsM; ++i) {
      float magnitude = 0.0f, phase = 0.0f;
      response(i, pointM, magnitude, phase);
      vector[i] = magnitude;
      // Only "absPhase" vectors have room for phases.
      if (withPhase) vector[i + nKernelsM] = phase;
    }
  }
  featuresA.setNormalized(0);
}

// outA must hold nKernelsM floats, or twice that with phases. The bounds are checked kernel by
// kernel, so values for earlier kernels may already be written when a later, larger one throws.
void SpaceGaborTrafo::transform(wtimg::Point2DT<int> pointA, float* outA, bool withPhaseA) {
  if (!imageSetM)
    detail::raise(spaceC, "SpaceGaborTrafo::transform(...): No image was set before.", 693, spaceTransformC);
  for (unsigned i = 0; i < nKernelsM; ++i) {
    const unsigned s = resolutionsM[i / nOrientationsM];
    const unsigned anchor = s % 2 != 0 ? (s - 1) / 2 : s / 2 - 1;
    // The sum equals s - 1 for odd and even sizes alike (8 + 8 for 17, 3 + 2 for 6), so the image
    // must be at least as wide and as high as the kernel. The point's position plays no part here.
    if (s / 2 + anchor >= widthM || s / 2 + anchor >= heightM)
      detail::raise(spaceC, "SpaceGaborTrafo::transform(...): kernel bound(s) is/are out of image.", 723,
                    spaceTransformC);
    float magnitude = 0.0f, phase = 0.0f;
    // Outside the image the margin does not reach: no response there.
    if (inside(pointA)) response(i, pointA, magnitude, phase);
    outA[i] = magnitude;
    if (withPhaseA) outA[i + nKernelsM] = phase;
  }
}

unsigned SpaceGaborTrafo::resolution(unsigned fA) const {
  if (fA >= nFrequenciesM)  // placed as callers and logs know it
    detail::raise(spaceC, "SpaceGaborTrafo::resolution(...): invalid frequency.", 1079);
  return resolutionsM[fA];
}

// Collects the whole text before writing it to the error stream, so the stream's own locale does
// not alter the numbers.
void SpaceGaborTrafo::print() const {
  std::ostringstream out = spaceClassicStream();
  out << "image width         = " << widthM << "\n"
      << "image height        = " << heightM << "\n"
      << "image stepsize      = " << rowStepM << "\n"
      << "image ROI width     = " << roiWidthM << "\n"
      << "image ROI height    = " << roiHeightM << "\n"
      << "no of frequencies   = " << nFrequenciesM << "\n"
      << "no of directions    = " << nOrientationsM << "\n"
      << "no of kernels       = " << nKernelsM << "\n"
      << "k_max               = " << kMaxM << "\n"
      << "factor              = " << factorM << "\n"
      << "sigma               = " << sigmaM << "\n"
      << "kernel accuracy     = " << accuracyM << "\n"
      << "angle               = " << angleM << "\n"
      << "dc free             = " << int(dcFreeM) << "\n\n";
  for (unsigned f = 0; f < nFrequenciesM; ++f)
    for (unsigned o = 0; o < nOrientationsM; ++o) {
      const unsigned i = f * nOrientationsM + o, s = resolutionsM[f];
      out << "kernel no. = " << i << "\n"
          << "frequency  = " << f << "\n"
          << "direction  = " << o << "\n"
          << "resolution = " << s << "\n";
      for (std::size_t n = 0; n < std::size_t(s) * s; ++n)
        out << "pos. " << n << ", real      = " << realKernelsM[i][n] << "\n"
            << "pos. " << n << ", imaginary = " << imagKernelsM[i][n] << "\n";
      out << "\n";
    }
  std::cerr << out.str() << std::flush;
}

// Writes two text files per kernel and returns 0, or -1 at the first file that cannot be opened;
// files written before that remain.
int SpaceGaborTrafo::writeKernelFiles(const std::string& prefixA) const {
  for (unsigned i = 0; i < nKernelsM; ++i) {
    const unsigned f = i / nOrientationsM, o = i % nOrientationsM, s = resolutionsM[f];
    const float k = kMaxM * float(std::pow(double(factorM), int(f)));
    const int degrees = int(float(o) * 180.0f / float(nOrientationsM));
    // A float in fixed notation needs at most 39 digits before the point, so 64 characters leave
    // room for sign, point and two decimals.
    char number[64];
    const auto end = std::to_chars(number, number + sizeof number, k, std::chars_format::fixed, 2).ptr;
    // With kMaxM 1.5, factorM 0.5 and 8 orientations, frequency 1 and orientation 2 give the
    // ending _1_2_0.75_45 after the prefix.
    const std::string stem = prefixA + "_" + std::to_string(f) + "_" + std::to_string(o) + "_" +
                             std::string(number, end) + "_" + std::to_string(degrees);
    for (const auto& [suffix, kernel] : {std::pair{"_real.dat", realKernelsM[i].get()},
                                         std::pair{"_imag.dat", imagKernelsM[i].get()}}) {
      const std::string name = stem + suffix;
      std::ofstream file(name, std::ios::trunc);
      if (!file) {
        kqntc::error << "Can't open file \"" << name << "\"!" << std::endl << kqntc::notify;
        return -1;
      }
      std::ostringstream out = spaceClassicStream();
      out << "# Created by Octave 2.0.16\n";
      const auto header = [&](const char* nameA) {
        out << "# name: " << nameA << "\n# type: matrix\n# rows: " << s << "\n# columns: " << s << "\n";
      };
      // The x and y matrices hold column and row indices from 0 to s - 1, not the signed offsets
      // from the kernel centre; z holds the values.
      header("x");
      for (unsigned r = 0; r < s; ++r) {
        for (unsigned c = 0; c < s; ++c) out << c << " ";
        out << "\n";
      }
      header("y");
      for (unsigned r = 0; r < s; ++r) {
        for (unsigned c = 0; c < s; ++c) out << r << " ";
        out << "\n";
      }
      header("z");
      for (unsigned r = 0; r < s; ++r) {
        for (unsigned c = 0; c < s; ++c) out << kernel[std::size_t(r) * s + c] << " ";
        out << "\n";
      }
      file << out.str();
    }
  }
  return 0;
}

}  // namespace kqfea
