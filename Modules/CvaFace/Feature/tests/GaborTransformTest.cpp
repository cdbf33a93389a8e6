/*
 * Checks the frequency-domain Gabor transform: its kernels, the features it writes for a whole
 * image and the magnitudes it gives at chosen points. A transform is built for one image size and
 * one bank, draws scratch memory from a SharedBuffer that several transforms may share, and then
 * serves repeated transform() calls. Most tests compare two routes to the same result, such as
 * full image against points or colour order against colour order. The last one compares kernels
 * and features with numpy. Refusals come in three forms, the int 6374, kqxcp::Exception and
 * standard exceptions, and tests depend on which one is used.
 */
#include "Feature/GaborTransform.h"

#include "ChannelCapture.h"
#include "CvaImage/ByteImage.h"
#include "Feature/FeatureImage.h"
#include "Feature/PyramidalTransform.h"
#include "Feature/SharedBuffer.h"
#include "FeatureReference.h"
#include "FeatureTestSupport.h"
#include "platform/common/FloatingPointScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <cstring>
#include <random>
#include <thread>
#include <xmmintrin.h>

namespace kqfea {
namespace {

using feature_testing::factorC;
using feature_testing::kMaxC;
using feature_testing::sigmaC;

// The same size and seed give the same image, since each pixel is the low byte of the next
// generator value.
wtimg::ByteImage randomGrey(unsigned widthA, unsigned heightA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::vector<std::uint8_t> bytes(std::size_t(widthA) * heightA);
  for (auto& b : bytes) b = std::uint8_t(random());
  return wtimg::ByteImage(widthA, heightA, int(wtimg::channelSequenceGray), 0, bytes.data(), wtimg::unitNone, 0, 0);
}

// Returns 0 when nothing is thrown. Other exception types pass through and fail the calling test.
int thrownInt(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (int code) {
    return code;
  }
  return 0;
}

// An empty result means that nothing was thrown; exceptions of another type are not caught here.
std::string exceptionMessage(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "";
}

// Revision and source name are part of the text, so the expected string matches only if they and
// the line number are the same as in the thrown exception.
std::string gaborError(const std::string& messageA, unsigned lineA, const std::string& functionA) {
  return feature_testing::exceptionText(messageA, functionA, "$Revision: 1.41 $", "Feature/src/GaborTransform",
                                        lineA);
}

TEST(GaborTransformTest, SizesAndListsAreCheckedAtConstruction) {
  // 0 counts as a power of two here, which is why a width of 0 gets past the 6374 check below and
  // is refused with a kqxcp::Exception instead.
  for (unsigned n : {0u, 1u, 2u, 64u, 1u << 31}) EXPECT_TRUE(isPowerOfTwo(n)) << n;
  for (unsigned n : {3u, 48u, 100u, 0xFFFFFFFFu}) EXPECT_FALSE(isPowerOfTwo(n)) << n;
  kqegm::SharedBuffer buffer;
  // Taken before the refused constructions, so that memory they had claimed would show as a
  // difference.
  const unsigned before = buffer.allocated();
  // 48 is refused before the buffer or any primitive is touched.
  EXPECT_EQ(thrownInt([&] { GaborTransform(48, 64, 5, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer); }), 6374);
  EXPECT_EQ(thrownInt([&] { GaborTransform(64, 96, 5, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer); }), 6374);
  EXPECT_EQ(buffer.allocated(), before);
  EXPECT_EQ(exceptionMessage([&] { GaborTransform(0, 64, 5, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer); }),
            gaborError("GaborTransform::GaborTransform(...): size of input image is not a power of 2!", 482,
                       "kqfea::GaborTransform::GaborTransform"));
  // With 5 frequencies, 7 sigma values are refused, while 10 are accepted, two per frequency.
  const std::vector<float> seven(7, 6.0f), ten(10, 6.0f), three(3, 1.0f);
  EXPECT_EQ(exceptionMessage([&] { GaborTransform(16, 16, 5, 8, kMaxC, factorC, sigmaC, &seven, nullptr, &buffer); }),
            gaborError("GaborTransform::computeFrequKernels(...):\nwrong number of sigma values.", 1497,
                       "kqfea::GaborTransform::computeFrequKernels"));
  EXPECT_NO_THROW(GaborTransform(16, 16, 5, 8, kMaxC, factorC, sigmaC, &ten, nullptr, &buffer));
  // A refused construction leaves no owner behind whose pointer locations
  // the buffer would rewrite on its next growth.
  EXPECT_EQ(buffer.infoText().find("Feature/src/GaborTransform"), std::string::npos);
  // Fewer wave numbers than frequencies would be read past their end.
  EXPECT_NE(exceptionMessage([&] { GaborTransform(16, 16, 5, 8, kMaxC, factorC, sigmaC, nullptr, &three, &buffer); })
                .find("wrong number of k values."),
            std::string::npos);
  // Scratch beyond the buffer's 32-bit sizes, and kernel counts beyond 32 bits.
  EXPECT_THROW(GaborTransform(8192, 8192, 5, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer), std::bad_alloc);
  // 0x10000 times 0x10000 is 2^32 kernels, a count that would wrap to 0 in 32 bits.
  EXPECT_THROW(GaborTransform(2, 2, 0x10000, 0x10000, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer),
               std::bad_alloc);
}

// The frequency-domain and pyramidal transforms flush denormals for their own
// work only: the calling thread gets its state back after every call, and
// what they compute does not depend on that state.
TEST(GaborTransformTest, DenormalModesHoldForTheWorkOnlyAndAreLogged) {
  // Installed before either run, as the modes are logged while the transforms are being
  // constructed.
  feature_testing::LogCapture log;
  fixtures::DebugLevelScope debug(1);
  const wtimg::ByteImage image = randomGrey(16, 16, 1);
  const std::vector<wtimg::Point2DT<int>> points = {{3, 4}, {8, 8}, {15, 0}};
  const std::vector<float> sigmas = {2.0f}, ks = {1.2f};
  const std::vector<int> shifts = {1};
  struct Outcome {
    std::vector<float> features, jets, pyramidJets;
    std::vector<unsigned> states;  // after each construction and call, status flags aside
  };
  // Does the same work from a given floating-point state and records the state after each step. It
  // runs in a thread of its own because that register belongs to a thread, so the test's own state
  // stays as it was. The join comes before the return, which keeps the references to the local
  // outcome valid.
  const auto work = [&](unsigned stateA) {
    Outcome outcome;
    std::thread([&] {
      _mm_setcsr(stateA);
      // New buffers for each run, so the second does not start with memory the first one grew.
      kqegm::SharedBuffer gaborBuffer, pyramidBuffer;
      GaborTransform gabor(16, 16, 1, 2, kMaxC, factorC, sigmaC, nullptr, nullptr, &gaborBuffer);
      outcome.states.push_back(_mm_getcsr());
      FeatureImage features(absC, 16, 16, 1, 2);
      gabor.transform(image, features);
      outcome.states.push_back(_mm_getcsr());
      outcome.features.assign(features.data(), features.data() + 16 * 16 * features.featureLength());
      outcome.jets.resize(points.size() * 2);
      gabor.transform(image, points, outcome.jets.data());
      outcome.states.push_back(_mm_getcsr());
      PyramidalTransform pyramid(16, 16, 1, 2, 0, 0, 0, &sigmas, &ks, &shifts, &pyramidBuffer);
      outcome.states.push_back(_mm_getcsr());
      outcome.pyramidJets.resize(points.size() * 2);
      pyramid.transform(image, points, outcome.pyramidJets.data());
      outcome.states.push_back(_mm_getcsr());
    }).join();
    return outcome;
  };
  const Outcome plain = work(platform::fp::libraryStateC);
  // Adding 0x4000 to the control register selects rounding upwards. If the transforms worked in
  // the caller's state, the last bits of the results would be expected to differ between the runs.
  constexpr unsigned roundingUpC = platform::fp::libraryStateC | 0x4000;
  const Outcome host = work(roundingUpC);
  // The lowest six bits are status flags that ordinary arithmetic sets, so they are masked out
  // before comparing.
  for (const unsigned state : host.states) EXPECT_EQ(state & ~0x3Fu, roundingUpC);
  for (const unsigned state : plain.states) EXPECT_EQ(state & ~0x3Fu, platform::fp::libraryStateC);
  ASSERT_EQ(host.states.size(), 5u);
  // Vectors of floats are compared for equality without a tolerance, so the caller's rounding mode
  // must not reach the computation at all.
  EXPECT_EQ(host.features, plain.features);
  EXPECT_EQ(host.jets, plain.jets);
  EXPECT_EQ(host.pyramidJets, plain.pyramidJets);
  // Each construction logs the two modes; the transform calls log nothing.
  ASSERT_EQ(log.records.size(), 8u);
  // Two runs with two constructions each and two modes per construction make the 8 records, always
  // in pairs with DAZ first.
  for (std::size_t r = 0; r < log.records.size(); r += 2) {
    EXPECT_EQ(log.records[r], "Set DAZ mode: Status: 0: no error\n");
    EXPECT_EQ(log.records[r + 1], "Set FTZ mode: Status: 0: no error\n");
  }
}

TEST(GaborTransformTest, FeatureLayoutChecksAndBufferRelocation) {
  fixtures::ChannelCapture quiet;
  // Declared before the transforms that use it, so it is destroyed after them; they hold on to it
  // for as long as they live.
  kqegm::SharedBuffer buffer;
  GaborTransform transform(64, 64, 5, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  EXPECT_EQ(transform.nFrequencies(), 5u);
  EXPECT_EQ(transform.nOrientations(), 8u);
  const wtimg::ByteImage image = randomGrey(64, 64, 3);
  FeatureImage abs(absC, 64, 64, 5, 8), absPhase(absPhaseC, 64, 64, 5, 8);
  // Set on purpose to show that transform() clears the flag, since the new features are not
  // normalized.
  abs.setNormalized(1);
  transform.transform(image, abs);
  transform.transform(image, absPhase);
  EXPECT_EQ(abs.isNormalized(), 0);
  EXPECT_EQ(abs.featureLength(), 40u);
  EXPECT_EQ(absPhase.featureLength(), 80u);
  EXPECT_EQ(abs.kMax(), kMaxC);
  EXPECT_EQ(abs.factor(), factorC);
  EXPECT_EQ(abs.sigma(), sigmaC);
  for (int p = 0; p < 64 * 64; ++p) {
    // Positions are 40 floats apart without phases and 80 with them. The magnitude half has to be
    // the same bit for bit, so asking for phases does not alter the magnitudes.
    ASSERT_EQ(std::memcmp(abs.data() + p * 40, absPhase.data() + p * 80, 40 * sizeof(float)), 0) << p;
    for (int i = 40; i < 80; ++i) {
      const float phase = absPhase.data()[p * 80 + i];
      // Phases lie in (-pi, pi]: pi itself may occur, -pi may not.
      ASSERT_TRUE(phase > -3.1415927f && phase <= 3.1415927f) << phase;
    }
  }
  // Another owner grows the buffer: the transform's scratch moves with it.
  GaborTransform larger(128, 128, 5, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  FeatureImage again(absC, 64, 64, 5, 8);
  transform.transform(image, again);
  // Exact equality with the features from before the growth shows that the scratch pointers were
  // updated and that nothing depended on old scratch contents.
  EXPECT_EQ(std::memcmp(again.data(), abs.data(), 64 * 64 * 40 * sizeof(float)), 0);

  // An image of the wrong size and a feature image of unknown type both give the int 6374, whereas
  // a feature image of the wrong shape gives a kqxcp::Exception.
  EXPECT_EQ(thrownInt([&] { transform.transform(randomGrey(32, 64, 1), abs); }), 6374);
  FeatureImage unknown(unknownTypeC, 64, 64, 5, 8);
  EXPECT_EQ(thrownInt([&] { transform.transform(image, unknown); }), 6374);
  const std::string mismatch =
      gaborError("GaborTransform::transform(...): size or no. of frequencies or no. of orientations of FeatureImage "
                 "differ from the corresponding values of the current GaborTransform instance!",
                 1057, "kqfea::GaborTransform::transform");
  // Each of the three differs from the transform in one respect: height, number of frequencies,
  // number of orientations.
  for (auto* other : {new FeatureImage(absC, 64, 32, 5, 8), new FeatureImage(absC, 64, 64, 4, 8),
                      new FeatureImage(absC, 64, 64, 5, 7)}) {
    EXPECT_EQ(exceptionMessage([&] { transform.transform(image, *other); }), mismatch);
    delete other;
  }
}

TEST(GaborTransformTest, JetsAtPointsAreTheFeatureImagesMagnitudes) {
  kqegm::SharedBuffer buffer;
  GaborTransform transform(32, 64, 3, 4, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  const wtimg::ByteImage image = randomGrey(32, 64, 5);
  FeatureImage features(absPhaseC, 32, 64, 3, 4);
  transform.transform(image, features);
  // Besides corners and inner points, the list has points just outside on the left, on the right
  // and below.
  const std::vector<wtimg::Point2DT<int>> points = {{0, 0}, {31, 63}, {7, 40}, {-1, 5}, {32, 0}, {3, 64}, {12, 1}};
  // Magnitudes are not negative, so an entry left at -1 would show that it was never written.
  std::vector<float> out(points.size() * 12, -1.0f);
  transform.transform(image, points, out.data());
  for (std::size_t j = 0; j < points.size(); ++j) {
    // For points outside, feature() returns the zero vector, so the loop covers them without a
    // special case. In the jets with phases the first 12 values are the magnitudes.
    const float* jet = features.feature(points[j]);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[j * 12 + i], jet[i], 1e-4f * (1.0f + jet[i])) << j << " " << i;
  }
  EXPECT_EQ(out[3 * 12], 0.0f);  // outside: magnitude 0
}

TEST(GaborTransformTest, ColourOrdersGiveTheSameFeatures) {
  kqegm::SharedBuffer buffer;
  GaborTransform transform(32, 32, 2, 4, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  std::mt19937 random(9);
  std::vector<std::uint8_t> rgb(32 * 32 * 3), bgr(rgb.size()), grey(32 * 32), flat(rgb.size());
  for (std::size_t p = 0; p < grey.size(); ++p) {
    for (int c = 0; c < 3; ++c) rgb[3 * p + c] = std::uint8_t(random());
    // Channel c of bgr is channel 2 - c of rgb, so both images show the same colours and the
    // features must agree bit for bit.
    for (int c = 0; c < 3; ++c) bgr[3 * p + c] = rgb[3 * p + 2 - c];
    grey[p] = std::uint8_t(random());
    // Equal channels should reduce to the grey value, but weighting them may round, hence the
    // tolerance in the last loop.
    flat[3 * p] = flat[3 * p + 1] = flat[3 * p + 2] = grey[p];
  }
  auto features = [&](const std::vector<std::uint8_t>& bytesA, int sequenceA) {
    auto image = std::make_unique<FeatureImage>(absPhaseC, 32, 32, 2, 4);
    transform.transform(wtimg::ByteImage(32, 32, sequenceA, 0, bytesA.data(), wtimg::unitNone, 0, 0), *image);
    return image;
  };
  const auto fromRgb = features(rgb, wtimg::channelSequenceRgb), fromBgr = features(bgr, wtimg::channelSequenceBgr);
  EXPECT_EQ(std::memcmp(fromRgb->data(), fromBgr->data(), 32 * 32 * 16 * sizeof(float)), 0);
  const auto fromGrey = features(grey, wtimg::channelSequenceGray), fromFlat = features(flat, wtimg::channelSequenceRgb);
  // Runs over the 8 magnitudes of each position; the phases at offsets 8 to 15 are not compared.
  for (int i = 0; i < 32 * 32 * 8; ++i) {
    const int p = i / 8, k = i % 8;
    EXPECT_NEAR(fromFlat->data()[p * 16 + k], fromGrey->data()[p * 16 + k], 1e-3f) << i;
  }
}

TEST(GaborTransformTest, AGratingRespondsMostInItsOrientation) {
  // A cosine grating along kernel (f, o)'s wave vector, y pointing up.
  constexpr unsigned sizeC = 64, nFC = 3, nOC = 8;
  kqegm::SharedBuffer buffer;
  GaborTransform transform(sizeC, sizeC, nFC, nOC, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  FeatureImage features(absC, sizeC, sizeC, nFC, nOC);
  for (unsigned f = 0; f < nFC; ++f)
    for (unsigned o = 0; o < nOC; ++o) {
      // Level f has wave number kMax * factor^f, for example 1.571 * 0.707 = 1.111 at level 1, and
      // orientation o points at o * 22.5 degrees.
      const double k = kMaxC * std::pow(double(factorC), f), phi = o * 3.141592653589793 / nOC;
      std::vector<std::uint8_t> bytes(sizeC * sizeC);
      // Image rows count downwards, so the y term is subtracted to turn the wave the way the
      // kernel points. The grey values stay between 28 and 228 and fit a byte without clipping.
      for (unsigned y = 0; y < sizeC; ++y)
        for (unsigned x = 0; x < sizeC; ++x)
          bytes[y * sizeC + x] =
              std::uint8_t(std::lround(128.0 + 100.0 * std::cos(k * std::cos(phi) * x - k * std::sin(phi) * y)));
      transform.transform(wtimg::ByteImage(sizeC, sizeC, 0, 0, bytes.data(), wtimg::unitNone, 0, 0), features);
      // Sums the magnitudes of level f over the whole image, one total per orientation; the
      // grating's own orientation must have the largest.
      std::vector<double> energy(nOC, 0.0);
      for (unsigned p = 0; p < sizeC * sizeC; ++p)
        for (unsigned i = 0; i < nOC; ++i) energy[i] += features.data()[p * nFC * nOC + f * nOC + i];
      EXPECT_EQ(std::max_element(energy.begin(), energy.end()) - energy.begin(), long(o)) << "f " << f << " o " << o;
    }
}

TEST(GaborTransformTest, AConstantKernelImageIsBlack) {
  // So wide a Gaussian that no grid cell near its centre keeps a value: the
  // kernel is 0 everywhere and has no range to stretch.
  kqegm::SharedBuffer buffer;
  // Frequencies are 2 pi / 16 = 0.393 apart, so the grid point nearest to wave number 1 is at
  // 1.178. With sigma at a million the Gaussian has long fallen to 0 there.
  const std::vector<float> ks = {1.0f};
  GaborTransform transform(16, 16, 1, 1, kMaxC, factorC, 1e6f, nullptr, &ks, &buffer);
  for (const auto& value : transform.kernels()[0]) ASSERT_EQ(value.re, 0.0f);
  // Starts as a single pixel to show that kernelImage gives the image the kernel's size.
  wtimg::ByteImage image(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  transform.kernelImage(0, 0, image);
  ASSERT_EQ(image.width(), 16u);
  for (std::size_t p = 0; p < 16 * 16; ++p) ASSERT_EQ(image.bytePixelPtr()[p], 0) << p;
  EXPECT_THROW(transform.kernelImage(1, 0, image), std::out_of_range);
  EXPECT_THROW(transform.kernelImage(0, 1, image), std::out_of_range);
}

TEST(GaborTransformTest, KernelsOnlyCoverTheHalfPlaneInFront) {
  kqegm::SharedBuffer buffer;
  constexpr unsigned sizeC = 32;
  GaborTransform transform(sizeC, sizeC, 2, 8, kMaxC, factorC, sigmaC, nullptr, nullptr, &buffer);
  for (unsigned o = 0; o < 8; ++o) {
    const float phi = float(o) * 3.14159265f / 8.0f;
    // The first 8 kernels are those of level 0, one per orientation. Their zero-frequency value is
    // tiny, about 1.7e-8 for sigma 2 pi, so it is checked with a relative tolerance.
    const auto& kernel = transform.kernels()[o];
    // No DC term is taken off: the zero frequency keeps 2 pi exp(-sigma^2 / 2).
    EXPECT_NEAR(kernel[0].re, 2.0 * M_PI * std::exp(-double(sigmaC) * sigmaC / 2.0), 1e-5 * kernel[0].re) << o;
    for (unsigned r = 0; r < sizeC; ++r)
      for (unsigned j = 0; j < sizeC; ++j) {
        // The upper half of the indices stands for negative frequencies: with 32 columns, j = 31
        // is one step of 0.196 below zero. ky has the opposite sign because rows run downwards.
        const float kx = float(j < sizeC / 2 ? int(j) : int(j) - int(sizeC)) * 6.2831853f / sizeC;
        const float ky = float(r < sizeC / 2 ? -int(r) : int(sizeC) - int(r)) * 6.2831853f / sizeC;
        const float along = kx * std::cos(phi) + ky * std::sin(phi);
        const auto value = kernel[r * sizeC + j];
        ASSERT_EQ(value.im, 0.0f);
        // Cells on the dividing line can come out slightly negative through rounding in cos and
        // sin, so they are left out of the check.
        if (along < -1e-6f) {
          ASSERT_EQ(value.re, 0.0f) << o << " " << r << " " << j;
        }
      }
  }
}

// One bank for the numpy comparison. Empty lists go as empty vectors to the C++ code and as empty
// text to the script, next to the common sigma, wave number and factor.
struct ReferenceCase {
  unsigned width, height, sub;
  std::vector<float> sigmas, ks;
  unsigned seed;
};

TEST(GaborTransformTest, MatchesNumpyConvolutionAndKernelFormula) {
  if (const std::string missing = feature_testing::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
  // Sub-orientations are read only while a transform builds its kernels, so
  // the two-step banks are checked through the kernel builder alone.
  const std::vector<ReferenceCase> cases = {
      {64, 64, 1, {}, {}, 1},
      {128, 64, 1, {5.0f, 5.5f, 6.0f, 6.5f, 7.0f}, {}, 2},
      {256, 256, 1, {4.0f, 7.0f, 4.5f, 7.0f, 5.0f, 7.0f, 5.5f, 7.0f, 6.0f, 7.0f}, {}, 3},
      {64, 128, 1, {}, {1.4f, 1.0f, 0.7f, 0.5f, 0.35f}, 4},
      {128, 128, 2, {}, {}, 5},
      {64, 64, 2, {4.0f, 7.0f, 4.5f, 7.0f, 5.0f, 7.0f, 5.5f, 7.0f, 6.0f, 7.0f}, {}, 6},
  };
  constexpr unsigned nFC = 5, nOC = 8, kC = nFC * nOC;
  // Kernels are built in the denormal modes a transform sets.
  const platform::fp::FloatingPointScope flushing(platform::fp::flushingStateC);
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " sub " + std::to_string(c.sub) +
                 " sigmas " + std::to_string(c.sigmas.size()) + " ks " + std::to_string(c.ks.size()));
    const std::size_t n = std::size_t(c.width) * c.height;
    const GaborKernelBank bank =
        computeFrequKernels(c.width, c.height, nFC, nOC, c.sub, kMaxC, factorC, sigmaC, &c.sigmas, &c.ks);
    std::vector<float> kernels(kC * n);
    // The real parts alone are saved; the kernels of this transform have imaginary part 0.
    for (unsigned i = 0; i < kC; ++i)
      for (std::size_t p = 0; p < n; ++p) kernels[i * n + p] = bank.kernels[i][p].re;
    feature_testing::Reference reference;
    reference.save("kernels.f32", kernels);
    const wtimg::ByteImage image = randomGrey(c.width, c.height, c.seed);
    reference.save("image.u8", std::vector<std::uint8_t>(image.bytePixelPtr(), image.bytePixelPtr() + n));
    // GaborTransform takes no sub-orientation argument, so a two-step bank has no features to
    // compare.
    const bool withFeatures = c.sub == 1;
    if (withFeatures) {
      kqegm::SharedBuffer buffer;
      GaborTransform transform(c.width, c.height, nFC, nOC, kMaxC, factorC, sigmaC, &c.sigmas, &c.ks, &buffer);
      for (unsigned i = 0; i < kC; ++i)
        ASSERT_EQ(std::memcmp(transform.kernels()[i].data(), bank.kernels[i].data(), n * 8), 0) << i;
      FeatureImage features(absPhaseC, c.width, c.height, nFC, nOC);
      transform.transform(image, features);
      reference.save("features.f32", std::vector<float>(features.data(), features.data() + n * 2 * kC));
      // Jets at points are the feature image's magnitudes.
      const std::vector<wtimg::Point2DT<int>> points = {{1, 2}, {int(c.width) - 1, int(c.height) / 2}, {17, 33}};
      std::vector<float> out(points.size() * kC);
      transform.transform(image, points, out.data());
      for (std::size_t j = 0; j < points.size(); ++j)
        for (unsigned i = 0; i < kC; ++i) {
          const float expected = features.feature(points[j])[i];
          // The tolerance is relative for magnitudes above 1 and absolute below, so small values
          // are not held to an unreachable precision.
          ASSERT_NEAR(out[j * kC + i], expected, 1e-5f * std::max(1.0f, expected)) << j << " " << i;
        }
    }
    // Wave number, factor and sigma are repeated as text and have to change together with kMaxC,
    // factorC and sigmaC. The last argument tells the script whether features.f32 was written.
    const auto errors = reference.run(
        "gabor", {std::to_string(c.width), std::to_string(c.height), std::to_string(nFC), std::to_string(nOC),
                  "1.5707963", "0.70710678", "6.2831853", std::to_string(c.sub), feature_testing::commaList(c.sigmas),
                  feature_testing::commaList(c.ks), withFeatures ? "1" : "0"});
    for (const auto& [name, error] : errors) std::cout << "numpy " << name << " error " << error << "\n";
    // at() throws when the script did not print the name, so a missing result cannot pass
    // unnoticed.
    EXPECT_LT(errors.at("kernel"), 1e-6);
    if (withFeatures) {
      EXPECT_LT(errors.at("magnitude"), 1e-4);
      EXPECT_LT(errors.at("phase"), 1e-3);
    }
  }
}

}  // namespace
}  // namespace kqfea
