/*
 * Pins down the integer kernels behind the landmark patches: the small network, the polar sampler
 * and the 13 x 13 correlation. Each kernel takes an explicit level, and levels 2 and 4 must return
 * the same integers as level 0 or as a sum worked out in the test. Where the arithmetic can be
 * traced by hand the inputs are planted; elsewhere seeded random data sets the levels against each
 * other. The tests share no mutable state, as each builds its own networks, images and generators.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "face/aligner/PatchKernels.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

// Level 0 is the reference in the comparisons below. A level added here must also go into the {2,
// 4} loops to be compared with it.
constexpr int32_t kLevels[] = {0, 2, 4};

std::unique_ptr<PatchNet> ZeroNet() {
  auto net = std::make_unique<PatchNet>();
  std::fill(std::begin(net->words), std::end(net->words), int16_t{0});
  return net;
}

// Weights and thresholds alike are drawn from -spread..spread. The words from kPadding on keep the
// zeros of ZeroNet.
std::unique_ptr<PatchNet> RandomNet(std::mt19937& rng, int32_t spread) {
  auto net = ZeroNet();
  std::uniform_int_distribution<int32_t> w(-spread, spread);
  for (size_t i = 0; i < PatchNet::kPadding; ++i) net->words[i] = static_cast<int16_t>(w(rng));
  return net;
}

TEST(PatchKernelsTest, NetworkOutputsOfPlantedNetworks) {
  alignas(16) int16_t input[kDescriptorSamples];
  std::fill(std::begin(input), std::end(input), int16_t{300});
  auto net = ZeroNet();
  // With every weight zero only the output threshold t counts, entering as (-1024 t) >> 13, which
  // is -t / 8 rounded down. So -16 gives act(2), -8 gives act(1) = 0, 8 gives act(-1) = -1 and
  // -32767 gives act(4095).
  struct Case {
    int16_t outputThreshold;
    int32_t expected;
  } cases[] = {{0, 0}, {-8, 0}, {8, -1}, {-16, BipolarSigmoid(2)}, {-32767, BipolarSigmoid((1024 * 32767) >> 13)}};
  for (const Case& c : cases) {
    net->words[PatchNet::kThreshold3] = c.outputThreshold;
    for (const int32_t level : kLevels)
      EXPECT_EQ(EvaluatePatchNet(*net, input, level), c.expected) << c.outputThreshold << " level " << level;
  }

  // One hidden unit that sees sample 5 only, passed straight to the output:
  // h0 = act(2 x 300 - 0) = act(600), g0 = act((1024 h0) >> 13), o = act((1024 g0) >> 13).
  net = ZeroNet();
  // Entry 5 of row 0. The other hidden units have zero weights towards the output, so nothing but
  // this one path reaches it.
  net->words[PatchNet::kLayer1 + 5] = 2048;
  net->words[PatchNet::kLayer2] = 1024;
  net->words[PatchNet::kOutput] = 1024;
  const int32_t h0 = BipolarSigmoid((2048 * 300) >> 10);
  const int32_t expected = BipolarSigmoid((1024 * BipolarSigmoid((1024 * h0) >> 13)) >> 13);
  for (const int32_t level : kLevels) EXPECT_EQ(EvaluatePatchNet(*net, input, level), expected) << level;
}

TEST(PatchKernelsTest, UnreadLayerTwoEntriesAndLevelsAgree) {
  std::mt19937 rng(93);
  alignas(16) int16_t input[kDescriptorSamples];
  std::uniform_int_distribution<int32_t> sample(-1024, 1023), extreme(-32768, 32767);
  for (int round = 0; round < 200; ++round) {
    // Small weights keep the sigmoids off saturation; full-range ones wrap the sums.
    auto net = RandomNet(rng, round % 2 ? 32767 : 64);
    // Even rounds pair weights of -64..64 with samples of -1024..1023, odd rounds use the full
    // int16 range. The round number printed on a failure therefore tells which kind broke.
    for (int16_t& v : input) v = static_cast<int16_t>(round % 2 ? extreme(rng) : sample(rng));
    const int32_t reference = EvaluatePatchNet(*net, input, 0);
    for (const int32_t level : {2, 4}) ASSERT_EQ(EvaluatePatchNet(*net, input, level), reference) << round;
    for (int32_t row = 0; row < 4; ++row)
      for (int32_t j = 12; j < 16; ++j) net->words[PatchNet::kLayer2 + 16 * row + j] = static_cast<int16_t>(extreme(rng));
    // Level 0 runs again too: junk in the last four entries of each row must leave the earlier
    // reference unchanged.
    for (const int32_t level : kLevels) ASSERT_EQ(EvaluatePatchNet(*net, input, level), reference) << round;
  }
}

// An image whose value names the position: 96 y + x.
std::vector<int16_t> PositionImage() {
  // Positions run up to 96 x 96 - 1 = 9215, which fits int16_t, so no two pixels share a value.
  std::vector<int16_t> image(kPatchMapSide * kPatchMapSide);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int16_t>(i);
  return image;
}

TEST(PatchKernelsTest, SamplerAnglesAndClamping) {
  const std::vector<int16_t> image = PositionImage();
  alignas(16) int32_t radii[16];
  std::fill(std::begin(radii), std::end(radii), 40 * 128);  // 40 pixels
  // The end angle itself is not sampled: the full circle stops at 337, the half circle at 75. The
  // half circle is listed in whole steps of 11 (180 / 16 = 11.25), so its fifth angle is -46 and
  // not -45, while the full circle keeps the fraction of 22.5 and has 45 as its third.
  struct Span {
    int32_t start, end;
    std::vector<int32_t> degrees;
  } spans[] = {
      {0, 360, {0, 22, 45, 67, 90, 112, 135, 157, 180, 202, 225, 247, 270, 292, 315, 337}},
      {-90, 90, {-90, -79, -68, -57, -46, -35, -24, -13, -2, 9, 20, 31, 42, 53, 64, 75}},
  };
  for (const Span& span : spans)
    for (const int32_t level : kLevels) {
      alignas(16) int16_t out[kDescriptorSamples];
      // The end angle is passed before the start angle.
      SamplePolarPatch(48, 48, span.end, span.start, radii, out, image.data(), level);
      for (size_t i = 0; i < 16; ++i) {
        const double a = span.degrees[i] * M_PI / 180.0;
        // The sampler stores the pixel minus 1024; adding it back restores the position, with the
        // column in % 96 and the row in / 96. Angle 0 should read column 88, row 48, position
        // 4696. The radii are all equal here, so one sample per angle is enough.
        const int32_t at = out[16 * i + 3] + 1024;
        EXPECT_NEAR(at % 96, 48 + 40 * std::cos(a), 1.0) << span.start << " angle " << i << " level " << level;
        EXPECT_NEAR(at / 96, 48 + 40 * std::sin(a), 1.0) << span.start << " angle " << i << " level " << level;
      }
    }
  // Every span of the aligner gives 16 angles at every level.
  const int32_t used[][2] = {{0, 360}, {-135, 60}, {120, 315}, {-45, 115}, {-120, 125},
                             {-135, 140}, {-105, 125}, {-120, 120}, {-90, 90}};
  std::mt19937 rng(5);
  // Radii reach 96 pixels and centres lie up to 20 pixels off the map, so clamping is part of what
  // the levels must agree on.
  std::uniform_int_distribution<int32_t> radius(0, 96 * 128), centre(-20, 115);
  for (const auto& span : used)
    for (int round = 0; round < 20; ++round) {
      for (int32_t& r : radii) r = radius(rng);
      const int32_t cx = centre(rng), cy = centre(rng);
      alignas(16) int16_t reference[kDescriptorSamples], out[kDescriptorSamples];
      // -7 marks entries not yet written. The check of entry 255 shows that level 0 filled the
      // last sample of the sixteenth angle.
      std::fill(std::begin(reference), std::end(reference), int16_t{-7});
      SamplePolarPatch(cx, cy, span[1], span[0], radii, reference, image.data(), 0);
      EXPECT_NE(reference[255], -7) << span[0];
      for (const int32_t level : {2, 4}) {
        SamplePolarPatch(cx, cy, span[1], span[0], radii, out, image.data(), level);
        ASSERT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(reference))) << span[0] << " level " << level;
      }
    }
  // Clamping: column -5, row 200 reads column 0, row 95; zero radii repeat the centre.
  std::fill(std::begin(radii), std::end(radii), 0);
  for (const int32_t level : kLevels) {
    alignas(16) int16_t out[kDescriptorSamples];
    SamplePolarPatch(-5, 200, 360, 0, radii, out, image.data(), level);
    EXPECT_EQ(out[0] + 1024, 96 * 95) << level;
    SamplePolarPatch(30, 20, 360, 0, radii, out, image.data(), level);
    for (const int16_t v : out) ASSERT_EQ(v + 1024, 96 * 20 + 30) << level;
  }
  // A span that is not positive never writes past the 256 samples.
  for (const int32_t level : kLevels) {
    // The 16 extra entries are a guard zone. The spans tried are 5 degrees, which is less than one
    // degree per angle, then 0, then -80 (from 40 to -40).
    alignas(16) int16_t out[kDescriptorSamples + 16];
    std::fill(std::begin(out), std::end(out), int16_t{-7});
    SamplePolarPatch(48, 48, 5, 0, radii, out, image.data(), level);
    SamplePolarPatch(48, 48, 0, 0, radii, out, image.data(), level);
    SamplePolarPatch(48, 48, -40, 40, radii, out, image.data(), level);
    for (int32_t i = kDescriptorSamples; i < kDescriptorSamples + 16; ++i) ASSERT_EQ(out[i], -7) << level;
  }
}

TEST(PatchKernelsTest, CorrelationFloorsEachProduct) {
  // Each product is -1, and -1 >> 10 rounds down to -1, so 13 x 13 products give -169. Shifting
  // the total once would give -1, and rounding towards zero would give 0.
  std::vector<int16_t> image(kPatchMapSide * kPatchMapSide, -1);
  alignas(16) int32_t kernel[kKernelSide * kKernelStride];
  std::fill(std::begin(kernel), std::end(kernel), 1);
  for (const int32_t level : kLevels) EXPECT_EQ(Correlate13x13(image.data(), kernel, level), -169) << level;

  // Random windows anywhere in the map (the last one ends at the map's last
  // pixel); padding entries 13..15 hold junk and are not read.
  std::mt19937 rng(13);
  std::uniform_int_distribution<int32_t> value(0, 2047), weight(-1024, 1024), junk(-100000, 100000);
  for (int16_t& v : image) v = static_cast<int16_t>(value(rng));
  for (int32_t i = 0; i < kKernelSide; ++i)
    for (int32_t j = 0; j < kKernelStride; ++j) kernel[kKernelStride * i + j] = j < kKernelSide ? weight(rng) : junk(rng);
  // Rows 0, 7, ... 77 with columns 0, 41 and 83. At column 83 the window's last column is 95, the
  // right edge of the map.
  for (int32_t y = 0; y <= kPatchMapSide - kKernelSide; y += 7)
    for (int32_t x : {0, 41, kPatchMapSide - kKernelSide}) {
      const int16_t* window = image.data() + y * kPatchMapSide + x;
      int64_t expected = 0;
      for (int32_t i = 0; i < kKernelSide; ++i)
        for (int32_t j = 0; j < kKernelSide; ++j)
          expected += (int64_t{window[kPatchMapSide * i + j]} * kernel[kKernelStride * i + j]) >> 10;
      for (const int32_t level : kLevels) ASSERT_EQ(Correlate13x13(window, kernel, level), expected) << x << "," << y;
    }
}

}  // namespace
}  // namespace Calder
