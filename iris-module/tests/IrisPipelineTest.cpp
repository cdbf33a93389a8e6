// The template engine over the whole iris engine: synthetic eyes are
// localised, encoded and measured; renders of one iris pass the best-shot
// check, mixed irises do not.
#include "iris/IrisEngine.h"

#include "CvaImage/ByteImage.h"
#include "IrisConfiguration.h"
#include "SyntheticEye.h"
#include "TemplateShots.h"
#include "iris/IrisQcheckResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using kqegm::IrisEngine;
using kqegm::IrisQcheckResult;
using orlec::testing::SyntheticEyeLayout;

namespace {

// Renders synthetic eyes, runs them through createTemplate and createTemplates, and checks the
// measured circle, the quality and the choice of the best shot. Shot fixes the pupil position and
// noise, so the tests vary just identity, seed, rotation and pupil radius. PipelineShots renders a
// list of layouts into the argument vectors of one createTemplates call, in list order. The
// fixture gives each test its own initialised engine.
std::unique_ptr<wtimg::ByteImage> Render(const SyntheticEyeLayout& layoutA) {
  const orlec::testing::SyntheticEye eye = orlec::testing::RenderSyntheticEye(layoutA);
  return std::make_unique<wtimg::ByteImage>(640u, 480u, 0, ~std::uint64_t(0), eye.image.data(), wtimg::unitNone, 0u,
                                            0u);
}

SyntheticEyeLayout Shot(uint32_t identityA, uint32_t seedA, double turnA, double pupilA) {
  SyntheticEyeLayout layout;
  layout.identity = identityA;
  layout.seed = seedA;
  layout.rotationRadians = turnA;
  layout.pupilRadius = pupilA;
  // Two pixels off in each direction from the iris centre expected near (320, 240), so the pupil
  // and iris circles are not concentric.
  layout.pupilX = 322.0;
  layout.pupilY = 238.0;
  layout.noiseSigma = 2.0;
  return layout;
}

struct PipelineShots : iristest::TemplateShots {
  explicit PipelineShots(const std::vector<SyntheticEyeLayout>& layoutsA) {
    for (const SyntheticEyeLayout& layout : layoutsA) add(Render(layout));
  }
};

class IrisPipelineTest : public ::testing::Test {
protected:
  IrisPipelineTest() : configurationM(iristest::standardIrisKeysC, "[Thresholds]\n") { engine.init(); }

  // Must stay declared before engine: members are built in this order and destroyed in reverse, so
  // the configuration is there before the engine and outlasts it.
  iristest::IrisConfiguration configurationM;
  IrisEngine engine;
};

TEST_F(IrisPipelineTest, OneSyntheticEyeBecomesATemplateWithItsQuality) {
  const auto image = Render(Shot(3, 5, 0.0, 40.0));
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  IrisQcheckResult* raw = nullptr;
  wtimg::Image* isoRaw = nullptr;
  std::string progress;
  engine.createTemplate(image.get(), bytes, size, raw, true, wtcva::irisIsoCropped, isoRaw, progress);
  // The caller owns all three outputs. Wrapping them before the first check releases them even
  // when an ASSERT leaves the test early; the array form makes the code go through delete[].
  std::unique_ptr<unsigned char[]> code(bytes);
  std::unique_ptr<IrisQcheckResult> result(raw);
  std::unique_ptr<wtimg::Image> iso(isoRaw);
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(result->errorCode(), 0u);
  EXPECT_GT(result->quality(), 0.0f);
  EXPECT_LE(result->quality(), 10.0f);
  EXPECT_NEAR(result->eyeInfo()->irisX, 320, 4);
  EXPECT_NEAR(result->eyeInfo()->irisY, 240, 4);
  EXPECT_NEAR(result->eyeInfo()->irisRadius, 110, 4);
  EXPECT_GT(result->rawIrisVisibility(), 5.0f);
  ASSERT_NE(iso, nullptr);
  EXPECT_LT(iso->width(), 640u);
}

TEST_F(IrisPipelineTest, RendersOfOneIrisPassTheBestShotCheck) {
  // Identity 7 in all three shots, with different noise seeds, turns of up to 0.08 radians (about
  // 4.6 degrees) either way and pupil radii from 36 to 44. The check has to tolerate these
  // differences.
  PipelineShots shots({Shot(7, 11, 0.0, 40.0), Shot(7, 12, 0.08, 44.0), Shot(7, 13, -0.08, 36.0)});
  engine.createTemplates(shots.pointers, shots.templates, shots.sizes, shots.results, false, wtcva::irisIsoUncropped,
                         shots.iso, shots.best, shots.progress);
  ASSERT_EQ(shots.results.size(), 3u);
  EXPECT_GE(shots.best, 0);
  EXPECT_NE(shots.iso, nullptr);
  for (IrisQcheckResult* result : shots.results) {
    EXPECT_EQ(result->errorCode(), 0u);
    EXPECT_GT(result->quality(), 0.0f);
  }
}

TEST_F(IrisPipelineTest, MixedIrisesGiveErrorCode128) {
  // Three different identities, so no two shots agree on an iris.
  PipelineShots shots({Shot(7, 11, 0.0, 40.0), Shot(8, 12, 0.0, 40.0), Shot(9, 13, 0.0, 40.0)});
  engine.createTemplates(shots.pointers, shots.templates, shots.sizes, shots.results, false, wtcva::irisIsoUncropped,
                         shots.iso, shots.best, shots.progress);
  ASSERT_EQ(shots.results.size(), 3u);
  // TemplateShots starts best at 7, so -1 shows that the call wrote it.
  EXPECT_EQ(shots.best, -1);
  EXPECT_EQ(shots.iso, nullptr);
  // The error goes into the result of every shot, not just into those that differ from the first.
  for (IrisQcheckResult* result : shots.results) EXPECT_EQ(result->errorCode(), 128u);
}

}  // namespace
