#include "statistics/FourierTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "PythonReference.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;
using Complex = std::complex<double>;

Array<Complex> RandomArray(const std::vector<unsigned>& extents, unsigned seed) {
  Array<Complex> a;
  a.setDimensions(extents, false);
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  for (Complex& x : a) x = {normal(random), normal(random)};
  return a;
}

TEST(FourierTransformTest, ImpulseSingleElementAndRoundTrip) {
  Array<Complex> impulse(8u);
  impulse.fill(0);
  impulse[0] = 1;
  forwardFourierTransform(impulse);
  for (const Complex& x : impulse) EXPECT_EQ(x, Complex(1, 0));

  Array<Complex> one(1u);
  one[0] = {2, -3};
  forwardFourierTransform(one);
  EXPECT_EQ(one[0], Complex(2, -3));

  for (const std::vector<unsigned>& extents : std::vector<std::vector<unsigned>>{{16}, {4, 2}, {3, 5, 7}, {6, 10}}) {
    const Array<Complex> original = RandomArray(extents, 7);
    Array<Complex> data(original);
    forwardFourierTransform(data);
    inverseFourierTransform(data);
    for (unsigned i = 0; i < data.size(); ++i) EXPECT_NEAR(std::abs(data[i] - original[i]), 0.0, 1e-13);
  }
}

TEST(FourierTransformTest, MatchesNumpyFftn) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  for (const std::vector<unsigned>& extents :
       std::vector<std::vector<unsigned>>{{8}, {4, 2}, {5, 3}, {2, 3, 4}, {12, 7}}) {
    const Array<Complex> original = RandomArray(extents, 11);
    std::ostringstream input;
    input.precision(17);
    for (unsigned e : extents) input << e << " ";
    input << "\n";
    for (const Complex& x : original) input << x.real() << " " << x.imag() << " ";
    input << "\n";
    const auto reference = RunPythonReference("fft_reference.py", {}, input.str());
    ASSERT_EQ(reference.size(), 2 * original.size());
    Array<Complex> data(original);
    forwardFourierTransform(data);
    for (unsigned i = 0; i < data.size(); ++i) {
      EXPECT_NEAR(data[i].real(), reference[2 * i], 1e-12) << i;
      EXPECT_NEAR(data[i].imag(), reference[2 * i + 1], 1e-12) << i;
    }
    // The +1 sign is the conjugate transform.
    Array<Complex> backward(original);
    fourierTransform(backward, +1);
    Array<Complex> conjugated(original);
    for (Complex& x : conjugated) x = std::conj(x);
    forwardFourierTransform(conjugated);
    for (unsigned i = 0; i < data.size(); ++i) EXPECT_NEAR(std::abs(backward[i] - std::conj(conjugated[i])), 0, 1e-12);
  }
}

}  // namespace
