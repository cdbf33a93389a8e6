/*
 * Compares a Gabor transform computed directly on the pixels with a closed formula, with sums done
 * in Python and with its own printed and written output. Constructing a transform builds its
 * kernels, stored with the orientations of one frequency before those of the next; an image and a
 * point must be supplied before jets can be written. The transform keeps a copy of an image, and
 * later calls with a feature image read that copy, so the order of calls within a test matters.
 * Comparisons that need Python are skipped when it is not available.
 */
#include "Feature/SpaceGaborTrafo.h"

#include "ChannelCapture.h"
#include "CvaImage/ByteImage.h"
#include "Feature/FeatureImage.h"
#include "FeatureReference.h"
#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace kqfea {
namespace {

// The output of mt19937 is fixed by the standard, so a seed gives the same image on every
// platform; the cast keeps the low 8 bits of each number. The width is widened before the
// multiplication so that the byte count is not formed in 32 bits.
wtimg::ByteImage spaceGrey(unsigned widthA, unsigned heightA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::vector<std::uint8_t> bytes(std::size_t(widthA) * heightA);
  for (auto& b : bytes) b = std::uint8_t(random());
  return wtimg::ByteImage(widthA, heightA, int(wtimg::channelSequenceGray), 0, bytes.data(), wtimg::unitNone, 0, 0);
}

// Returns the text of a kqxcp::Exception, or an empty string when the action succeeds, so a
// missing refusal fails the comparison with the expected text. Other exceptions, such as
// std::bad_alloc, pass through to the test.
std::string spaceMessage(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "";
}

// Message, line and function vary between the refusals checked here, while revision and source
// name are fixed. The line is part of the compared text, so the class has to go on reporting these
// numbers even when its code moves.
std::string spaceError(const std::string& messageA, unsigned lineA, const std::string& functionA) {
  return feature_testing::exceptionText(messageA, functionA, "$Revision: 1.21 $", "Feature/src/SpaceGaborTrafo",
                                        lineA);
}

TEST(SpaceGaborTrafoTest, KernelGrids) {
  // Resolution 0, sigma 2, kMax 0.5, accuracy 2: radius 8, 17 x 17.
  SpaceGaborTrafo bySigma(32, 32, 2, 4, 0.5f, 0.5f, 2.0f, 2.0f, 0, 0.0f, true);
  // The radius comes from sigma / k * accuracy, here 2 / 0.5 * 2 = 8, and the side is 2 * 8 + 1.
  // The second frequency has k = 0.5 * 0.5, which doubles the radius.
  ASSERT_EQ(bySigma.resolution(0), 17u);
  EXPECT_EQ(bySigma.resolution(1), 33u);  // k 0.25: radius 16
  // The margin follows the largest kernel and is one more than its radius: 16 + 1 here, 3 + 1 for
  // the 8 x 8 kernel further down.
  EXPECT_EQ(bySigma.margin(), 17u);
  // g is sigma squared over k squared, 4 / 0.25, the variance of the Gaussian envelope. dc is
  // exp(-sigma squared / 2); taking it off the cosine below keeps constant grey from giving a
  // response, apart from the effect of cutting the kernel off.
  const float g = 16.0f, dc = std::exp(-2.0f);
  for (unsigned o = 0; o < 4; ++o) {
    const float* re = bySigma.realKernel(o);
    const float* im = bySigma.imagKernel(o);
    // The 4 orientations divide a half turn: 0, 45, 90 and 135 degrees.
    const float phi = float(o) * 3.14159265f / 4.0f;
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c < 17; ++c) {
        // Row 0 is the top with y = 8 and column 0 the left with x = -8, so y points up while the
        // row numbers run down.
        const int x = c - 8, y = 8 - r;
        // The kernel is cut to a disc: (8, 0) with 64 is still inside, while (8, 1) with 65 must
        // be exactly 0.
        if (x * x + y * y > 64) {
          EXPECT_EQ(re[r * 17 + c], 0.0f) << x << ", " << y;
          EXPECT_EQ(im[r * 17 + c], 0.0f) << x << ", " << y;
          continue;
        }
        const float envelope = std::exp(-float(x * x + y * y) / (2 * g)) / g;
        const float phase = 0.5f * (float(x) * std::cos(phi) + float(y) * std::sin(phi));
        EXPECT_NEAR(re[r * 17 + c], envelope * (std::cos(phase) - dc), 1e-6f) << x << ", " << y;
        EXPECT_NEAR(im[r * 17 + c], envelope * std::sin(phase), 1e-6f) << x << ", " << y;
      }
  }
  // Resolution 8: y 3 .. -4 from the first row, x -3 .. 4, radius 3.
  SpaceGaborTrafo byResolution(32, 32, 1, 2, 0.5f, 0.5f, 2.0f, 2.0f, 8, 0.0f, true);
  ASSERT_EQ(byResolution.resolution(0), 8u);
  EXPECT_EQ(byResolution.margin(), 4u);
  const float* re = byResolution.realKernel(0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // An even side has no middle pixel, so the origin sits at row 3, column 3. The last column
      // (x = 4) and the last row (y = -4) lie beyond the radius and are zero throughout.
      const int x = c - 3, y = 3 - r;
      EXPECT_EQ(re[r * 8 + c] == 0.0f, x * x + y * y > 9) << x << ", " << y;
    }
  EXPECT_NEAR(re[3 * 8 + 3], (1.0f - dc) / g, 1e-6f) << "the anchor (3, 3) is the origin";
  EXPECT_EQ(byResolution.resolution(0), 8u);
  // This transform has one frequency, so index 1 is the first invalid one.
  EXPECT_EQ(spaceMessage([&] { byResolution.resolution(1); }),
            spaceError("SpaceGaborTrafo::resolution(...): invalid frequency.", 1079,
                       "kqfea::SpaceGaborTrafo::resolution"));
  EXPECT_EQ(spaceMessage([&] { byResolution.computeKernels(-1); }),
            spaceError("SpaceGaborTrafo::computeKernels(...): The kernel resolution must be greater than or equal to "
                       "zero.",
                       501, "kqfea::SpaceGaborTrafo::computeKernels"));
  // Wave numbers of 0 or below have no kernel radius: refused.
  for (float kMax : {0.0f, -0.5f, std::nanf("")})
    EXPECT_NE(spaceMessage([&] { SpaceGaborTrafo(8, 8, 1, 1, kMax, 1.0f, 2.0f, 2.0f, 0, 0.0f, true); })
                  .find("is not within 0 .. 4096."),
              std::string::npos)
        << kMax;
  // Counts and sizes that do not fit are allocation failures, not wrapped arrays.
  EXPECT_THROW(SpaceGaborTrafo(8, 8, 65536, 65536, 0.5f, 1.0f, 2.0f, 2.0f, 0, 0.0f, true), std::bad_alloc);
  // The product of these sides is just under 2^64; formed in 32 bits it would wrap to 1 and a tiny
  // allocation would succeed.
  EXPECT_THROW(SpaceGaborTrafo(~0u, ~0u, 1, 1, 0.5f, 1.0f, 2.0f, 2.0f, 0, 0.0f, true), std::bad_alloc);
  // The base interface answers 0 and a jets-at-points call writes nothing.
  Transform& base = bySigma;
  // bySigma was built with 2 frequencies and 4 orientations but does not report them here, so code
  // holding only a Transform cannot size its jets from these calls.
  EXPECT_EQ(base.nFrequencies(), 0u);
  EXPECT_EQ(base.nOrientations(), 0u);
  float untouched[2] = {7, 7};
  base.transform(spaceGrey(32, 32, 1), {{0, 0}}, untouched);
  EXPECT_EQ(untouched[0], 7.0f);
}

// Direct numpy sums over the image with zeros outside it; points on the
// border read zeros, never other pixels.
TEST(SpaceGaborTrafoTest, MatchesDirectSums) {
  if (const std::string why = feature_testing::missingPython(); !why.empty()) GTEST_SKIP() << why;
  constexpr unsigned widthC = 40, heightC = 30, nFC = 3, nOC = 4;
  const float kMax = 1.2f, factor = 0.7f, sigma = 2.5f, accuracy = 1.5f;
  SpaceGaborTrafo transform(widthC, heightC, nFC, nOC, kMax, factor, sigma, accuracy, 0, 0.0f, true);
  const wtimg::ByteImage image = spaceGrey(widthC, heightC, 11);
  transform.setImage(image);
  // The four corners and two border points come first, where the kernels reach past the image; 10
  // random points bring the total to 16.
  std::vector<wtimg::Point2DT<int>> points{{0, 0}, {39, 29}, {0, 29}, {39, 0}, {20, 0}, {0, 15}};
  std::mt19937 random(4);
  for (int j = 0; j < 10; ++j) points.push_back({int(random() % widthC), int(random() % heightC)});
  std::vector<float> out(points.size() * 2 * nFC * nOC);
  // Each jet takes 2 * 3 * 4 = 24 floats, half magnitudes and half phases, so point j starts at j
  // * 24. The last argument is true because kernels hang over the border at several of these
  // points.
  for (std::size_t j = 0; j < points.size(); ++j) transform.transform(points[j], out.data() + j * 2 * nFC * nOC, true);
  std::vector<std::int32_t> flat;
  for (const auto& p : points) flat.insert(flat.end(), {p.x, p.y});
  feature_testing::Reference reference;
  reference.save("image.u8", std::vector<std::uint8_t>(image.bytePixelPtr(), image.bytePixelPtr() + widthC * heightC));
  reference.save("points.i32", flat);
  reference.save("ours.f32", out);
  std::ostringstream args;
  args.precision(9);
  // The script gets its data through the three files saved above, so they have to be written
  // before this call. std::to_string keeps six decimals, which is enough for these parameters.
  const auto result = reference.run(
      "space", {std::to_string(widthC), std::to_string(heightC), std::to_string(nOC), std::to_string(kMax),
                std::to_string(factor), std::to_string(sigma), std::to_string(accuracy), std::to_string(nFC),
                std::to_string(points.size())});
  std::cout << "space-domain: magnitudes " << result.at("magnitude") << " relative, phases " << result.at("phase")
            << " rad\n";
  EXPECT_LT(result.at("magnitude"), 1e-5);
  EXPECT_LT(result.at("phase"), 1e-4);
}

TEST(SpaceGaborTrafoTest, FeatureImagesAndTheStoredImage) {
  constexpr unsigned sizeC = 24;
  const wtimg::ByteImage first = spaceGrey(sizeC, sizeC, 1), second = spaceGrey(sizeC, sizeC, 2);
  const std::string transformText = "kqfea::SpaceGaborTrafo::transform";
  SpaceGaborTrafo transform(sizeC, sizeC, 2, 3, 1.0f, 0.7f, 2.0f, 1.5f, 0, 0.0f, true);
  FeatureImage features(absPhaseC, sizeC, sizeC, 2, 3);
  // No point yet: refused after the image was copied.
  EXPECT_EQ(spaceMessage([&] { transform.transform(first, features); }),
            spaceError("SpaceGaborTrafo::transform(...): no transformation point was set before.", 871,
                       transformText));
  // The refused call above has already stored the first image, so from here on only the point was
  // lacking.
  transform.setTransformationPoint({5, 7});
  EXPECT_EQ(transform.transformationPoint(), (wtimg::Point2DT<int>{5, 7}));
  transform.transform(second, features);  // the first image is used
  // 12 values are 2 frequencies * 3 orientations, once as magnitudes and once as phases. They are
  // computed from the stored image too, so the exact comparison shows that both ways of calling
  // agree.
  std::vector<float> expected(12);
  transform.transform(wtimg::Point2DT<int>{5, 7}, expected.data(), true);
  const float* jet = features.feature({5, 7});
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(jet[i], expected[i]) << i;
  EXPECT_EQ(features.kMax(), 1.0f);
  EXPECT_FLOAT_EQ(features.factor(), 0.7f);
  EXPECT_EQ(features.sigma(), 2.0f);
  EXPECT_EQ(features.isNormalized(), 0);
  // Phases in [0, 2 pi); a negative imaginary part gives one above pi.
  for (unsigned i = 6; i < 12; ++i) {
    // A negative angle has to be moved up by a full turn to fall into this range: -0.5 becomes
    // about 5.78.
    EXPECT_GE(jet[i], 0.0f);
    EXPECT_LT(jet[i], 6.2831853f);
  }
  // The unknown type has room for magnitudes only: nothing goes past them.
  FeatureImage unknown(unknownTypeC, sizeC, sizeC, 2, 3);
  ASSERT_EQ(unknown.featureLength(), 6u);
  // Passing the first image here also tests the stored copy: had the earlier call replaced it with
  // the second image, expected would hold that image's values and the comparison would fail.
  transform.transform(first, unknown);
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(unknown.feature({5, 7})[i], expected[i]) << i;
  // A point outside the image: magnitude and phase 0, nothing written into a feature image.
  std::vector<float> outside(12, -1.0f);
  // Coordinates run from 0 to 23, so (-1, 0) and (0, 24) are the nearest misses on two sides. The
  // vector starts at -1 to show that the zeros are really written.
  for (wtimg::Point2DT<int> p : {wtimg::Point2DT<int>{-1, 0}, {0, int(sizeC)}, {-100000, 5}}) {
    transform.transform(p, outside.data(), true);
    for (float v : outside) EXPECT_EQ(v, 0.0f) << p.x << ", " << p.y;
  }
  // A black image: responses at or below 0.00001 are magnitude 0 and phase 0.
  SpaceGaborTrafo black(sizeC, sizeC, 2, 3, 1.0f, 0.7f, 2.0f, 1.5f, 0, 0.0f, true);
  black.setImage(wtimg::ByteImage(sizeC, sizeC, int(wtimg::channelSequenceGray), 0, nullptr, wtimg::unitNone, 0, 0));
  std::vector<float> dark(12, -1.0f);
  black.transform(wtimg::Point2DT<int>{5, 7}, dark.data(), true);
  EXPECT_EQ(dark, std::vector<float>(12, 0.0f));
  // x = 24 is one column past the image. Setting such a point is accepted, and the transform that
  // follows must not throw either.
  transform.setTransformationPoint({int(sizeC), 3});
  EXPECT_NO_THROW(transform.transform(first, features));
  // Checks of the image and feature image sizes.
  EXPECT_EQ(spaceMessage([&] { transform.transform(spaceGrey(16, 24, 3), features); }),
            spaceError("SpaceGaborTrafo::transform(...): image characteristics differ from the characteristics of the "
                       "image set before.",
                       883, transformText));
  // Size and number of frequencies match; 4 orientations instead of 3 are the sole difference that
  // can cause the refusal.
  FeatureImage wrong(absC, sizeC, sizeC, 2, 4);
  EXPECT_EQ(spaceMessage([&] { transform.transform(first, wrong); }),
            spaceError("SpaceGaborTrafo::transform(...): size or no. of frequencies or no. of orientations of "
                       "FeatureImage differ from the corresponding values of the current SpaceGaborTrafo instance!",
                       900, transformText));
  // Jets at a point need an image, and kernels that fit into it.
  SpaceGaborTrafo fresh(sizeC, sizeC, 2, 3, 1.0f, 0.7f, 2.0f, 1.5f, 0, 0.0f, true);
  EXPECT_EQ(spaceMessage([&] { fresh.transform(wtimg::Point2DT<int>{1, 1}, expected.data(), false); }),
            spaceError("SpaceGaborTrafo::transform(...): No image was set before.", 693, transformText));
  // setImage accepts a size other than the one given to the constructor. The misfit shows only
  // when jets are asked for: the smaller kernel has radius 2 / 1 * 1.5 = 3, so its 7 x 7 pixels
  // cannot lie within 4 x 4.
  fresh.setImage(spaceGrey(4, 4, 1));
  EXPECT_EQ(spaceMessage([&] { fresh.transform(wtimg::Point2DT<int>{1, 1}, expected.data(), false); }),
            spaceError("SpaceGaborTrafo::transform(...): kernel bound(s) is/are out of image.", 723, transformText));
}

TEST(SpaceGaborTrafoTest, PrintAndOctaveFiles) {
  SpaceGaborTrafo transform(16, 8, 2, 2, 1.5f, 0.5f, 2.0f, 1.0f, 0, 0.25f, true);
  testing::internal::CaptureStderr();
  transform.print();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("image width         = 16\nimage height        = 8\nimage stepsize      = 88\n"
                          "image ROI width     = 1\nimage ROI height    = 1\nno of frequencies   = 2\n"
                          "no of directions    = 2\nno of kernels       = 4\nk_max               = 1.5\n"
                          "factor              = 0.5\nsigma               = 2\nkernel accuracy     = 1\n"
                          "angle               = 0.25\ndc free             = 1\n\nkernel no. = 0\n"
                          "frequency  = 0\ndirection  = 0\nresolution = 3\npos. 0, real      = ",
                          0),
            0u)
      << printed.substr(0, 600);
  // Every printed kernel value is the stored one (six digits).
  std::istringstream lines(printed);
  // kernel holds the number from the last heading seen, as the value lines themselves give only a
  // position within their kernel.
  unsigned kernel = 0, checked = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("kernel no. = ", 0) == 0) kernel = unsigned(std::stoul(line.substr(13)));
    // Both labels are 14 characters long, so the value starts at the same distance whichever one
    // was found.
    const std::size_t at = line.find(", real      = "), atImag = line.find(", imaginary = ");
    if (line.rfind("pos. ", 0) != 0) continue;
    const unsigned n = unsigned(std::stoul(line.substr(5)));
    const bool real = at != std::string::npos;
    const float value = std::stof(line.substr((real ? at : atImag) + 14));
    const float stored = real ? transform.realKernel(kernel)[n] : transform.imagKernel(kernel)[n];
    // Six significant digits leave an error relative to the value, so the tolerance grows with
    // values above 1 and stays at 1e-5 below that.
    EXPECT_NEAR(value, stored, 1e-5f * std::max(1.0f, std::abs(stored))) << line;
    ++checked;
  }
  // Guards against a loop that matched no lines. The radii 2 / 1.5 and 2 / 0.75 are cut to 1 and
  // 2, giving 9 and 25 values; with two orientations and two parts each, that makes 136.
  EXPECT_EQ(checked, 2u * (2 * 9 + 2 * 25));
  // Octave files: names from f, o, k (two decimals) and whole degrees.
  platform::testsupport::TempDir dir;
  // Names carry the wave number after scaling, 1.5 * 0.5 = 0.75 for the second frequency, and
  // orientation 1 of 2 stands at 90 degrees. The angle of 0.25 given to the constructor does not
  // show in them.
  const std::string prefix = std::string(dir.path("kernel"));
  ASSERT_EQ(transform.writeKernelFiles(prefix), 0);
  for (const char* name : {"kernel_0_0_1.50_0_real.dat", "kernel_0_1_1.50_90_imag.dat", "kernel_1_1_0.75_90_real.dat"})
    EXPECT_TRUE(std::filesystem::exists(dir.path(name))) << name;
  // The skip ends the test here, so without Python the check of the unwritable file below does not
  // run either.
  if (const std::string why = feature_testing::missingPython(); !why.empty()) GTEST_SKIP() << why;
  feature_testing::Reference reference;
  std::filesystem::copy_file(dir.path("kernel_1_1_0.75_90_real.dat"), reference.path("kernel_real.dat"));
  // Kernel 3 is frequency 1, orientation 1, since 1 * 2 + 1 = 3, and matches the file copied
  // above. Its 25 values are the 5 x 5 grid whose side is passed to the script.
  reference.save("kernel.f32", std::vector<float>(transform.realKernel(3), transform.realKernel(3) + 25));
  const auto parsed = reference.run("octave", {"5"});
  EXPECT_EQ(parsed.at("x"), 0.0);
  EXPECT_EQ(parsed.at("y"), 0.0);
  EXPECT_LT(parsed.at("z"), 1e-5);
  // A file that cannot be opened.
  fixtures::ChannelCapture capture;
  // The folder does not exist, so the very first file fails to open. A single captured message
  // shows that writing stops there instead of trying the remaining kernels.
  EXPECT_EQ(transform.writeKernelFiles(prefix + "/missing/k"), -1);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second, "Can't open file \"" + prefix + "/missing/k_0_0_1.50_0_real.dat\"!\n");
}

}  // namespace
}  // namespace kqfea
