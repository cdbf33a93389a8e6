// Whole synthetic eyes through localisation, unwrapping and encoding: renders
// of one eye match at their rotation, other eyes do not.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CodeComparison.h"
#include "Orlec2007.h"
#include "SyntheticEye.h"

namespace orlec {
namespace {

using testing::SyntheticEyeLayout;

constexpr double kUnitRadians = 2.0 * M_PI / 128.0;

std::vector<uint8_t> EncodeEye(const SyntheticEyeLayout& layoutA, int32_t lengthA) {
  testing::SyntheticEye eye = testing::RenderSyntheticEye(layoutA);
  std::vector<uint8_t> overlay(eye.image.size()), mask(eye.image.size(), 1);
  HalvekImage images{eye.image.data(), overlay.data(), mask.data()};
  HalvekSegmentParams params{};
  params.hintIrisRadius = 120;
  params.searchBoxHeight = 16;
  params.searchBoxWidth = 24;
  params.scaleFloor = 1.05f;
  params.maskReflections = 1;
  params.reserved = 1;
  params.correctOffAxis = 1;
  params.searchMode = 3;
  HalvekEye record{};
  HalvekIrisCode code{};
  std::vector<uint8_t> bytes(static_cast<size_t>(lengthA));
  code.code = bytes.data();
  code.length = lengthA;
  EXPECT_EQ(HalvekDLLPrepareIris(&images, &params, &record, &code), 0);
  EXPECT_EQ(HalvekDLLEncodeIris(&code), 0);
  return bytes;
}

SyntheticEyeLayout Eye(uint32_t identityA, uint32_t seedA, int unitsA, double pupilA) {
  SyntheticEyeLayout layout;
  layout.identity = identityA;
  layout.seed = seedA;
  layout.rotationRadians = unitsA * kUnitRadians;
  layout.pupilRadius = pupilA;
  layout.noiseSigma = 3.0;
  return layout;
}

TEST(EyeMatching, RendersOfOneEyeMatchAtTheirRotation) {
  constexpr double kUnitDegrees = 360.0 / 128.0;
  for (uint32_t identity : {2u, 5u}) {
    std::vector<uint8_t> gallery = EncodeEye(Eye(identity, 1, 0, 40.0), 512);
    struct Render {
      int units;
      double pupil;
    };
    for (const Render& r : {Render{5, 44.0}, Render{-5, 36.0}, Render{2, 40.0}}) {
      SCOPED_TRACE(::testing::Message() << "identity " << identity << " units " << r.units);
      std::vector<uint8_t> probe = EncodeEye(Eye(identity, 7 + uint32_t(r.units + 5), r.units, r.pupil), 1024);
      const HalvekMatchResult same = testing::CompareCodes(probe, gallery);
      ASSERT_GT(same.comparedBits, 0);
      EXPECT_LE(double(same.differingBits) / same.comparedBits, 0.25);
      // The generator adds its rotation to the texture's angle: the eye turns the other way.
      EXPECT_NEAR(same.rotation, -r.units * kUnitDegrees, kUnitDegrees + 0.01);
    }
    // Another eye at the same alignment: about half the bits differ.
    std::vector<uint8_t> other = EncodeEye(Eye(identity + 20, 3, 0, 40.0), 512);
    uint64_t compared = 0, differing = 0;
    for (int offset = 0; offset < 256; offset += 8) {
      HalvekDLLMatchAndAccumBits64(other.data() + offset, gallery.data() + offset, &compared, &differing);
    }
    EXPECT_NEAR(double(differing) / double(compared), 0.5, 0.08);
  }
}

}  // namespace
}  // namespace orlec
