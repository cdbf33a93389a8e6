// Helpers of the resampler tests: seeded random byte images with random
// ROIs, the reference cases of resampling_reference.py and the tally of
// agreement with it (values truncated like ours).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImageT.h"

namespace resampling_testing {

using Nuvx::ImageT;
using Nuvx::uchar;

inline std::unique_ptr<ImageT<uchar>> randomImage(std::mt19937& rngA, int widthA, int heightA, bool withRoiA) {
  auto image = std::make_unique<ImageT<uchar>>(widthA, heightA);
  for (int i = 0; i < image->count(); ++i) image->data()[i] = uchar(rngA() % 256);
  if (withRoiA) {
    const int x0 = int(rngA() % unsigned(widthA)), y0 = int(rngA() % unsigned(heightA));
    image->setRoi(x0, y0, x0 + int(rngA() % unsigned(widthA - x0)), y0 + int(rngA() % unsigned(heightA - y0)));
  }
  return image;
}

inline void writePixels(std::ostream& outA, const std::vector<float>& pixelsA, int widthA, int heightA) {
  outA << ' ' << widthA << ' ' << heightA << " |";
  for (float v : pixelsA) outA << ' ' << v;
  outA << '\n';
}

// Output (j, i) of an outW x outH grid samples ((j - offX) / sx, (i - offY) / sy).
inline void writeGridCase(std::ostream& outA, const std::string& methodA, float sxA, float syA, int offXA, int offYA,
                          int outWA, int outHA, const std::vector<float>& pixelsA, int widthA, int heightA) {
  outA.precision(9);
  outA << "grid " << methodA << ' ' << sxA << ' ' << syA << ' ' << offXA << ' ' << offYA << ' ' << outWA << ' '
       << outHA;
  writePixels(outA, pixelsA, widthA, heightA);
}

// The rotated resampler's walk: row start (x0 - r ks, y0 + r kc), then kc, ks per column.
inline void writeRotatedCase(std::ostream& outA, const std::string& methodA, float x0A, float y0A, float kcA, float ksA,
                             int fillA, int outWA, int outHA, const std::vector<float>& pixelsA, int widthA,
                             int heightA) {
  outA.precision(9);
  outA << "rot " << methodA << ' ' << x0A << ' ' << y0A << ' ' << kcA << ' ' << ksA << ' ' << fillA << ' ' << outWA
       << ' ' << outHA;
  writePixels(outA, pixelsA, widthA, heightA);
}

// One vector of samples per case.
inline std::vector<std::vector<double>> runReference(const std::string& inputA) {
  const std::vector<double> flat = toolkit_testing::runPythonScript(IMGTK_RESAMPLING_SCRIPT, inputA);
  std::vector<std::vector<double>> cases;
  for (std::size_t at = 0; at < flat.size();) {
    const std::size_t n = std::size_t(flat[at++]);
    if (at + n > flat.size()) break;
    cases.emplace_back(flat.begin() + std::ptrdiff_t(at), flat.begin() + std::ptrdiff_t(at + n));
    at += n;
  }
  return cases;
}

// Our bytes against the reference's values truncated toward zero.
struct Agreement {
  void compare(const ImageT<uchar>& oursA, const std::vector<double>& referenceA, const std::string& whatA) {
    ASSERT_EQ(std::size_t(oursA.count()), referenceA.size()) << whatA;
    for (int i = 0; i < oursA.count(); ++i) take(oursA.data()[i], referenceA[std::size_t(i)], whatA, i);
  }
  void take(double oursA, double referenceA, const std::string& whatA, int indexA) {
    const double difference = std::fabs(oursA - std::trunc(referenceA));
    ++count;
    if (difference == 0.0) ++exact;
    if (difference > worst) {
      worst = difference;
      worstAt = whatA + " pixel " + std::to_string(indexA) + ": ours " + std::to_string(oursA) + ", reference " +
                std::to_string(referenceA);
    }
  }
  void expectWithin(double toleranceA, double exactShareA) const {
    EXPECT_LE(worst, toleranceA) << worstAt;
    if (count > 0) {
      EXPECT_GE(double(exact) / double(count), exactShareA) << exact << " of " << count;
    }
  }
  int count = 0;
  int exact = 0;
  double worst = 0.0;
  std::string worstAt;
};

// Agreement per kind of sampler ("lin", "cub", or another of the reference
// script's methods): bilinear within 1 and at least 99 % exact, the cubic
// B-spline within 1, the order samplers exact.
struct SamplerAgreement {
  Agreement& of(const std::string& methodA) { return methodA == "lin" ? bilinear : methodA == "cub" ? cubic : exact; }
  void expectAll(const char* whatA, int minimumCountA) const {
    std::printf("%s: bilinear %d of %d samples exact, cubic B-spline %d of %d, order samplers %d of %d\n", whatA,
                bilinear.exact, bilinear.count, cubic.exact, cubic.count, exact.exact, exact.count);
    bilinear.expectWithin(1, 0.99);
    cubic.expectWithin(1, 0.0);
    exact.expectWithin(0, 1.0);
    EXPECT_GT(bilinear.count + cubic.count + exact.count, minimumCountA);
  }
  Agreement bilinear, cubic, exact;
};

}  // namespace resampling_testing
