// The iris encoder: bit-exact against the numpy reference, its edge cases,
// and end-to-end matching of rendered irises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "CodeComparison.h"
#include "CodeLayout.h"
#include "IrisEncoder.h"
#include "NormalisedIris.h"
#include "Orlec2007.h"
#include "EncodingReference.h"

namespace orlec {
namespace {

using testing::ByteReader;
using testing::ByteWriter;
using testing::IrisTexture;

// The record's code pointer stays null in the list; the test attaches a buffer to each case just
// before encoding.
struct EncodeCase {
  const char* name;
  int32_t length;
  HalvekIrisCode record;
};

// Fills the image alone. Code pointer and length stay zero, so a caller has to set both before
// encoding.
HalvekIrisCode Rendered(uint32_t identityA, const IrisTexture::Render& renderA) {
  HalvekIrisCode record{};
  IrisTexture(identityA).render(renderA, record.normalisedImage);
  return record;
}

// Marks angles firstA..lastA of rings ringA.. as invalid (a lid).
void Hide(HalvekIrisCode& recordA, int ringA, int firstA, int lastA) {
  // The mask wraps angles past the end of the ring: 250 to 260 marks 250..255 and then 0..4.
  for (int r = ringA; r < 8; ++r)
    for (int a = firstA; a <= lastA; ++a) recordA.normalisedImage[r][a & 255] = -1;
}

std::vector<EncodeCase> ReferenceCases() {
  std::vector<EncodeCase> cases;
  cases.push_back({"texture, one half", 512, Rendered(1, {})});
  cases.push_back({"texture with noise, two halves", 1024, Rendered(2, {3.0, 0.0, 4.0, 5})});
  HalvekIrisCode lid = Rendered(3, {0.0, 0.0, 2.0, 6});
  Hide(lid, 3, 100, 150);
  Hide(lid, 0, 250, 260);  // across the seam
  cases.push_back({"lid and invalid samples across the seam", 1024, lid});
  HalvekIrisCode flat{};
  for (auto& ring : flat.normalisedImage) std::fill(std::begin(ring), std::end(ring), int16_t(800));
  cases.push_back({"uniform", 1024, flat});
  HalvekIrisCode faint{};
  std::mt19937 random(9);
  for (auto& ring : faint.normalisedImage)
    for (auto& sample : ring) sample = int16_t(800 + random() % 3);
  cases.push_back({"too faint", 512, faint});
  HalvekIrisCode harsh{};
  for (auto& ring : harsh.normalisedImage)
    for (auto& sample : ring) sample = int16_t(random() % 2041);
  cases.push_back({"full-range noise", 1024, harsh});
  return cases;
}

TEST(Encoder, CodesLevelsAndRotationMatchTheNumpyReference) {
  if (!testing::HavePythonReference()) GTEST_SKIP() << "python3 with numpy is not installed";
  std::vector<EncodeCase> cases = ReferenceCases();
  ByteWriter input;
  // The exchange has no field names, so order is the contract: a count, then a length and the raw
  // image for each case. The answers come back as status, level, 1024 code bytes and image.
  input.put<int32_t>(int32_t(cases.size()));
  for (const EncodeCase& c : cases) {
    input.put<int32_t>(c.length);
    input.putBytes(reinterpret_cast<const uint8_t*>(c.record.normalisedImage), sizeof c.record.normalisedImage);
  }
  ByteReader results(testing::EncodingReference("encode", input.data()));

  for (EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer has room for two halves even in the one-half cases, so the comparison also covers
    // the bytes behind a single half, which must still be zero.
    std::vector<uint8_t> code(1024, 0);
    c.record.code = code.data();
    c.record.length = c.length;
    const int32_t result = HalvekDLLEncodeIris(&c.record);
    EXPECT_EQ(result, results.get<int32_t>());
    const float level = results.get<float>();
    // Comparing the bytes of the float demands bit equality; even 0 and -0 would count as
    // different.
    EXPECT_EQ(std::memcmp(&c.record.codeQuality, &level, sizeof level), 0) << c.record.codeQuality << " " << level;
    std::vector<uint8_t> expectedCode(1024);
    for (uint8_t& byte : expectedCode) byte = results.get<uint8_t>();
    EXPECT_EQ(code, expectedCode);
    bool sameImage = true;
    // The image is part of the result because a two-half encoding rotates it in place.
    for (auto& ring : c.record.normalisedImage)
      for (int16_t sample : ring) sameImage = sameImage && sample == results.get<int16_t>();
    EXPECT_TRUE(sameImage);
  }
  // Leftover bytes would mean that the two sides disagree about the layout, even if the values
  // read so far matched.
  EXPECT_TRUE(results.exhausted());
}

TEST(Encoder, RefusalsLeaveTheCodeAlone) {
  HalvekIrisCode record = Rendered(4, {});
  std::vector<uint8_t> code(1024, 0xAB);
  record.code = code.data();
  // These include lengths next to the two accepted ones, a multiple of 512 that is too large for
  // the buffer, and a negative one.
  for (int32_t length : {0, 511, 513, 1023, 2048, -512}) {
    record.length = length;
    EXPECT_EQ(HalvekDLLEncodeIris(&record), HALVEK_INVALID_ARGUMENT) << length;
  }
  record.length = 512;
  record.code = nullptr;
  EXPECT_EQ(HalvekDLLEncodeIris(&record), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLEncodeIris(nullptr), HALVEK_INVALID_ARGUMENT);

  // All samples invalid: no responses, level 0, refused as too little texture.
  HalvekIrisCode blank{};
  for (auto& ring : blank.normalisedImage) std::fill(std::begin(ring), std::end(ring), int16_t(-1));
  blank.code = code.data();
  blank.length = 1024;
  // A nonzero start value shows that the level is written even though the encoding is refused.
  blank.codeQuality = 9.0f;
  EXPECT_EQ(HalvekDLLEncodeIris(&blank), HALVEK_TOO_LITTLE_TEXTURE);
  EXPECT_EQ(blank.codeQuality, 0.0f);
  // The same buffer served the refused lengths above, so this one check covers those calls too.
  EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](uint8_t b) { return b == 0xAB; }));
}

TEST(Encoder, LengthDecidesHalvesAndRotation) {
  const HalvekIrisCode original = Rendered(5, {});
  HalvekIrisCode one = original, two = original;
  std::vector<uint8_t> codeOne(1024, 0x5A), codeTwo(1024, 0);
  one.code = codeOne.data();
  one.length = 512;
  two.code = codeTwo.data();
  two.length = 1024;
  ASSERT_EQ(HalvekDLLEncodeIris(&one), HALVEK_OK);
  ASSERT_EQ(HalvekDLLEncodeIris(&two), HALVEK_OK);
  EXPECT_EQ(std::memcmp(one.normalisedImage, original.normalisedImage, sizeof original.normalisedImage), 0);
  // With length 512 the second half of the buffer must keep its fill, which shows that the encoder
  // stops at the declared length.
  EXPECT_TRUE(std::all_of(codeOne.begin() + 512, codeOne.end(), [](uint8_t b) { return b == 0x5A; }));
  EXPECT_TRUE(std::equal(codeOne.begin(), codeOne.begin() + 512, codeTwo.begin()));
  // The image moves one sample to the left: sample 1 arrives at 0 and the old sample 0 wraps to
  // 255. With 256 samples for 128 positions that is half a position, and it explains why the
  // second half of the code differs from the first.
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(two.normalisedImage[r][0], original.normalisedImage[r][1]);
    EXPECT_EQ(two.normalisedImage[r][255], original.normalisedImage[r][0]);
  }
  EXPECT_FALSE(std::equal(codeTwo.begin(), codeTwo.begin() + 512, codeTwo.begin() + 512));
  // About three quarters of the responses clear the lower-quartile level.
  int usable = 0;
  // Bytes 256..511 are the mask block. They hold 2048 bits, and three quarters of that is 1536.
  for (int i = 256; i < 512; ++i) usable += __builtin_popcount(codeOne[size_t(i)]);
  EXPECT_NEAR(usable, 1536, 40);
}

TEST(Encoder, WindowsWrapAroundAndInvalidSamplesSilenceThem) {
  HalvekIrisCode record = Rendered(6, {});
  Demodulation clean, holed;
  DemodulateRings(record.normalisedImage, clean);
  record.normalisedImage[2][14] = -1;  // last sample of position 127's 17-tap window
  DemodulateRings(record.normalisedImage, holed);
  // Responses are laid out as 16 * position + 2 * ring + filter, with 1 for the 17-tap filter. A
  // window starts at sample 2 * position, so position 127 covers 254..270, which wraps round to
  // 14.
  const int longAt127 = 16 * 127 + 2 * 2 + 1, shortAt127 = 16 * 127 + 2 * 2;
  // The clean response must be nonzero first, or the zero expected below would prove nothing about
  // the invalid sample.
  EXPECT_NE(clean.magnitudes[longAt127], 0.0f);
  EXPECT_EQ(holed.magnitudes[longAt127], 0.0f);
  EXPECT_EQ(holed.signs[longAt127], 0);
  EXPECT_EQ(holed.magnitudes[shortAt127], clean.magnitudes[shortAt127]);  // 254..263 misses sample 14
  EXPECT_EQ(holed.magnitudes[16 * 7 + 2 * 2 + 1], 0.0f);                  // 14..30
  EXPECT_EQ(holed.magnitudes[16 * 8 + 2 * 2 + 1], clean.magnitudes[16 * 8 + 2 * 2 + 1]);  // 16..32
}

TEST(Encoder, MaskBitsNeedMagnitudesStrictlyAboveTheLevel) {
  Demodulation demodulation{};
  demodulation.magnitudes.fill(0.0f);
  demodulation.signs.fill(0);
  demodulation.magnitudes[16 * 3 + 2 * 5 + 1] = 0.5f;  // position 3, ring 5, 17-tap
  demodulation.signs[16 * 3 + 2 * 5 + 1] = 1;
  demodulation.magnitudes[16 * 4 + 2 * 1] = 0.4f;      // equal to the level
  // The byte positions checked below hold after both steps: quantising fills the half and
  // interleaving puts it in order.
  uint8_t half[512];
  QuantiseCodeHalf(demodulation, half, 0.4f);
  InterleaveCodeHalf(half);
  // In the finished half a byte is 2 * position + filter and the bit is the ring, so position 3
  // with the 17-tap filter is byte 7, bit 5. The mask repeats that place 256 bytes later.
  EXPECT_EQ(half[2 * 3 + 1], 1 << 5);
  EXPECT_EQ(half[256 + 2 * 3 + 1], 1 << 5);
  EXPECT_EQ(half[256 + 2 * 4], 0);
}

// Hamming distance per compared bit and rotation of the best alignment,
// searching 10 units either way.
struct Comparison {
  double distance;
  float rotation;
  float similarity;
};

Comparison Compare(std::vector<uint8_t>& probeCodeA, std::vector<uint8_t>& galleryCodeA) {
  const HalvekMatchResult result = testing::CompareCodes(probeCodeA, galleryCodeA);
  // The lower bound of 1 avoids a division by zero when no bits could be compared.
  return {double(result.differingBits) / std::max(1, result.comparedBits), result.rotation, result.score};
}

// d / n of two halves without rotation, counted by the engine's bit counter.
double AlignedDistance(const std::vector<uint8_t>& codeA, const std::vector<uint8_t>& codeB) {
  // The counter adds to both totals on each call, so they start at zero once and the ratio is
  // taken over the whole block, not averaged over words.
  uint64_t compared = 0, differing = 0;
  for (int offset = 0; offset < kBlockBytes; offset += 8) {
    HalvekDLLMatchAndAccumBits64(codeA.data() + offset, codeB.data() + offset, &compared, &differing);
  }
  return double(differing) / double(std::max<uint64_t>(compared, 1));
}

std::vector<uint8_t> Encoded(uint32_t identityA, const IrisTexture::Render& renderA, int32_t lengthA) {
  HalvekIrisCode record = Rendered(identityA, renderA);
  std::vector<uint8_t> code(size_t(lengthA), 0);
  record.code = code.data();
  record.length = lengthA;
  // An EXPECT is used because a fatal assertion cannot appear in a function that returns a value;
  // a failed encoding is reported, but the code is still returned.
  EXPECT_EQ(HalvekDLLEncodeIris(&record), HALVEK_OK);
  return code;
}

TEST(Encoder, RendersOfOneIrisMatchAtTheirRotation) {
  constexpr double kUnitDegrees = 360.0 / 128.0;
  struct Case {
    int units;
    double pupilChange;
  };
  const Case cases[] = {{0, 0.0}, {5, 0.1}, {-5, -0.1}, {3, -0.1}, {-2, 0.1}};
  for (uint32_t identity : {11u, 12u, 13u}) {
    // Gallery and probe use different last render arguments, 100 + identity and 200 + identity, so
    // even the case with 0 units compares two distinct renders.
    std::vector<uint8_t> gallery = Encoded(identity, {0.0, 0.0, 3.0, 100 + identity}, 512);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "identity " << identity << " units " << c.units);
      // A unit is one of 128 positions and therefore two samples: 5 units turn the render by 10
      // samples, about 14.06 degrees.
      std::vector<uint8_t> probe = Encoded(identity, {2.0 * c.units, c.pupilChange, 3.0, 200 + identity}, 1024);
      const Comparison same = Compare(probe, gallery);
      EXPECT_LE(same.distance, 0.25);
      // One full unit of error is allowed, with 0.01 added for rounding.
      EXPECT_NEAR(same.rotation, c.units * kUnitDegrees, kUnitDegrees + 0.01);
    }
  }
}

TEST(Encoder, TwentyIdentitiesSeparateGenuineFromImpostorScores) {
  constexpr int kIdentities = 20, kRenders = 3;
  std::mt19937 random(77);
  std::uniform_int_distribution<int> units(-5, 5);
  std::uniform_real_distribution<double> pupil(-0.1, 0.1);
  std::vector<std::vector<uint8_t>> probes, galleries;
  for (int i = 0; i < kIdentities; ++i) {
    for (int k = 0; k < kRenders; ++k) {
      const IrisTexture::Render render{2.0 * units(random), pupil(random), 3.0, uint32_t(1000 + 10 * i + k)};
      probes.push_back(Encoded(uint32_t(500 + i), render, 1024));
      galleries.push_back(Encoded(uint32_t(500 + i), render, 512));
    }
  }
  float lowestGenuine = 2.0f, highestImpostor = -2.0f;
  for (size_t p = 0; p < probes.size(); ++p) {
    for (size_t g = 0; g < galleries.size(); ++g) {
      // Equal indices are the same render encoded twice, which would be too easy a genuine pair.
      if (p == g) continue;
      const float score = Compare(probes[p], galleries[g]).similarity;
      // Renders were added three per identity, so the division recovers the identity: entries 6, 7
      // and 8 all give 2.
      if (p / kRenders == g / kRenders) {
        lowestGenuine = std::min(lowestGenuine, score);
      } else {
        highestImpostor = std::max(highestImpostor, score);
      }
    }
  }
  // No threshold is assumed: the worst of the 120 genuine scores just has to beat the best
  // impostor score.
  EXPECT_GT(lowestGenuine, highestImpostor) << lowestGenuine << " " << highestImpostor;

  // Codes of other irises disagree in about half their usable bits. Pairs
  // spread with a deviation of about 0.025 (neighbouring filter windows
  // overlap), so a few fall just outside 0.45..0.55.
  double sum = 0.0, lowest = 1.0, highest = 0.0;
  int pairs = 0, inside = 0;
  // Stepping by kRenders takes the first gallery of each identity, which gives 20 * 19 / 2 = 190
  // pairs without comparing an iris with itself.
  for (size_t a = 0; a < galleries.size(); a += kRenders) {
    for (size_t b = a + kRenders; b < galleries.size(); b += kRenders) {
      const double distance = AlignedDistance(galleries[a], galleries[b]);
      sum += distance;
      lowest = std::min(lowest, distance);
      highest = std::max(highest, distance);
      ++pairs;
      if (distance >= 0.45 && distance <= 0.55) ++inside;
    }
  }
  EXPECT_NEAR(sum / pairs, 0.5, 0.01);
  // The band is two deviations wide on each side, so roughly 95 percent should fall inside.
  // Requiring 90 percent, 171 of 190 pairs, leaves some slack, and the outer limits below sit four
  // deviations away.
  EXPECT_GE(inside, pairs * 90 / 100) << inside << " of " << pairs;
  EXPECT_GT(lowest, 0.40);
  EXPECT_LT(highest, 0.60);
}

}  // namespace
}  // namespace orlec
