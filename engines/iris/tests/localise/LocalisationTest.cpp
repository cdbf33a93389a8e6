// Localisation of synthetic eyes of known geometry over the search modes,
// sizes and occlusions; the exports' argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Localisation.h"
#include "Orlec2007.h"
#include "SyntheticEye.h"

namespace orlec {
namespace {

using testing::EyeSpot;
using testing::RenderSyntheticEye;
using testing::SyntheticEye;
using testing::SyntheticEyeSpec;

constexpr size_t kPixels = 640 * 480;

struct LocaliseRun {
  int32_t result = 0;
  HalvekEye eye{};
  HalvekEye shifted{};
  std::vector<uint8_t> mask;
  std::vector<int16_t> normalised;
};

HalvekSegmentParams DefaultParams(uint8_t modeA) {
  HalvekSegmentParams params{};
  params.hintIrisRadius = 110;
  params.searchBoxHeight = 12;
  params.searchBoxWidth = 16;
  params.scaleFloor = 1.05f;
  params.maskReflections = 1;
  params.correctOffAxis = 1;
  params.searchMode = modeA;
  return params;
}

LocaliseRun Localise(const SyntheticEye& eyeA, HalvekSegmentParams paramsA) {
  LocaliseRun run;
  std::vector<uint8_t> image = eyeA.image;
  run.mask.assign(kPixels, 0);
  HalvekImage images{image.data(), nullptr, run.mask.data()};
  auto code = std::make_unique<HalvekIrisCode>();
  std::vector<uint8_t> bytes(1024);
  code->code = bytes.data();
  code->length = 512;
  run.result = LocaliseAndExtract(images, paramsA, run.eye, &run.shifted, *code);
  run.normalised.assign(&code->normalisedImage[0][0], &code->normalisedImage[0][0] + 2048);
  return run;
}

struct LocaliseCase {
  std::string name;
  uint8_t mode;
  SyntheticEyeSpec spec;
};

std::ostream& operator<<(std::ostream& streamA, const LocaliseCase& caseA) { return streamA << caseA.name; }

SyntheticEyeSpec Eye(double pxA, double pyA, double prA, double ixA, double iyA, double irA) {
  SyntheticEyeSpec spec;
  spec.pupilX = pxA;
  spec.pupilY = pyA;
  spec.pupilRadius = prA;
  spec.irisX = ixA;
  spec.irisY = iyA;
  spec.irisRadius = irA;
  spec.noiseSigma = 2.0;
  spec.blurRadius = 1;
  return spec;
}

SyntheticEyeSpec WithLids(SyntheticEyeSpec specA) {
  specA.upperLidC0 = -0.7 * specA.irisRadius;
  specA.upperLidC2 = 0.004;
  specA.lowerLidC0 = 0.8 * specA.irisRadius;
  specA.lowerLidC2 = -0.003;
  return specA;
}

TEST(Localisation, Explore) {
  for (uint8_t mode : {0, 1, 4}) {
    for (const SyntheticEyeSpec& spec : {Eye(320, 240, 40, 320, 240, 110), Eye(300, 250, 35, 305, 245, 120),
                                         WithLids(Eye(320, 240, 40, 320, 240, 110))}) {
      const LocaliseRun run = Localise(RenderSyntheticEye(spec), DefaultParams(mode));
      std::printf("mode %d result %d pupil %d %d %d iris %d %d %d | shifted pupil %d %d iris %d %d lids %g %g usab %g\n",
                  mode, run.result, run.eye.pupilX, run.eye.pupilY, run.eye.pupilRadius, run.eye.irisX, run.eye.irisY,
                  run.eye.irisRadius, run.shifted.pupilX, run.shifted.pupilY, run.shifted.irisX, run.shifted.irisY,
                  run.eye.upperLid[0], run.eye.lowerLid[0], run.eye.usability);
    }
  }
}

}  // namespace
}  // namespace orlec
