/*
 * Checks the adapter that scores a face image by selectable quality metrics. The first test covers
 * the tables that translate a check into record bits, score positions and names. The second feeds
 * generated grey images through setImage(), apply() and getQualityScore(), in that order, because
 * the scores belong to the last image applied. It ends with the two failures apply() reports by
 * exception: a metric that is not available and a null image.
 */
#include "EGM/FaceNuvxQA.h"

#include "FaceTestSupport.h"
#include "core/CorvanaInformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace kqegm;
using facetest::startsWith;
using facetest::thrownText;

TEST(FaceNuvxQATest, MappingTable) {
  // mapEnum() writes through its references and leaves them alone when the check has no
  // counterpart, so both start at a value that is not the expected result.
  FfIqcBitPos ffBit = ffFnPoseYawC;
  TokenIqcBitPos tokenBit = tFnPoseYawC;
  FaceNuvxQA::mapEnum(dSensorNoise, ffBit);
  FaceNuvxQA::mapEnum(dSensorNoise, tokenBit);
  EXPECT_EQ(ffBit, ffbpSensorNoise);
  EXPECT_EQ(tokenBit, tFnPoseYawC);  // no token bit: unchanged
  FfIqcLogDataPos score = ffPoseScoreC, limit = ffPoseScoreC;
  FaceNuvxQA::mapEnum(sBackgroundShadows, score, limit);
  EXPECT_EQ(unsigned(score), 70u);
  EXPECT_EQ(unsigned(limit), 71u);
  TokenIqcLogDataPos tScore = tPoseScoreC, tLimit = tPoseScoreC;
  FaceNuvxQA::mapEnum(sPoseYaw, tScore, tLimit);
  FaceNuvxQA::mapEnum(dSensorNoise, tScore, tLimit);
  EXPECT_EQ(tScore, tPoseScoreC);
  FaceNuvxQA::mapEnum(fCompressionArtifacts, tScore, tLimit);
  EXPECT_EQ(unsigned(tScore), 80u);
  EXPECT_EQ(FaceNuvxQA::toString(sPoseEotation), "sPoseEotation");
  EXPECT_EQ(FaceNuvxQA::toString(static_cast<NuvxCheck>(26)), "");
  EXPECT_EQ(FaceNuvxQA::toString(oFacelikeness), "oFacelikeness");
}

TEST(FaceNuvxQATest, DocumentedScoresAndUnavailableMetrics) {
  // A throwing constructor shows up here as a readable message and ends the test before the
  // adapter is needed.
  ASSERT_EQ(thrownText([] { FaceNuvxQA loaded; }), "(nothing thrown)");
  FaceNuvxQA adapter;
  const int width = 240, height = 320;
  std::mt19937 random(114);
  std::vector<unsigned char> textured(width * height);
  // Grey values run from 64 to 191: 128 different values with a mean near 127.5, the numbers
  // behind the expectations below.
  for (auto& p : textured) p = static_cast<unsigned char>(64 + random() % 128);
  // Switched off first, because a single unavailable metric makes apply() throw.
  adapter.setAllQualityMetrics(false);
  for (NuvxCheck check : {dResolution, dGreyscaleDensity, pExposure, pOutoffocus, sLightingUniform, sBackgroundUniformity})
    adapter.setQualityMetrics(check, true);
  adapter.setImage(textured.data(), 1, width, height, 90, 140, 150, 140);
  EXPECT_EQ(adapter.apply(), 0.0f);
  EXPECT_FLOAT_EQ(adapter.getQualityScore(dResolution), 5.0f);  // eye distance 60
  EXPECT_GT(adapter.getQualityScore(pExposure), 9.5f);           // mean near 128
  EXPECT_FLOAT_EQ(adapter.getQualityScore(dGreyscaleDensity), 5.0f);  // 128 grey values
  // This metric was not enabled, so its score reads 0.
  EXPECT_EQ(adapter.getQualityScore(sPoseRoll), 0.0f);

  // Exposure gain: a darker copy scores lower; a flat copy has no focus.
  std::vector<unsigned char> dark(textured.size()), flat(textured.size(), 128);
  // Division by 4 moves the values to 16 to 47, with a mean near 31.
  for (std::size_t k = 0; k < dark.size(); ++k) dark[k] = textured[k] / 4;
  // Has to be read before the next apply(), which replaces the scores.
  const float sharpFocus = adapter.getQualityScore(pOutoffocus);
  adapter.setImage(dark.data(), 1, width, height, 90, 140, 150, 140);
  adapter.apply();
  EXPECT_LT(adapter.getQualityScore(pExposure), 3.0f);
  adapter.setImage(flat.data(), 1, width, height, 90, 140, 150, 140);
  adapter.apply();
  EXPECT_EQ(adapter.getQualityScore(pOutoffocus), 0.0f);
  EXPECT_GT(sharpFocus, 5.0f);
  EXPECT_EQ(adapter.getQualityScore(sBackgroundUniformity), 10.0f);

  adapter.setQualityMetrics(sGlasses, true);
  // The frame names the adapter's call and carries the framework's version as its revision.
  EXPECT_TRUE(startsWith(thrownText([&] { adapter.apply(); }),
                         std::string("CheckQuality failed (error code = 1).\nin kqegm::FaceNuvxQA::apply[") +
                             kqutl::CorvanaInformation::corvanaVersionS + "] @ EGM/src/FaceNuvxQA(103)"));
  // Without this, the glasses metric would still be on and could raise its own error instead of
  // the one for the missing image.
  adapter.setAllQualityMetrics(false);
  adapter.setImage(nullptr, 1, width, height, 90, 140, 150, 140);
  EXPECT_TRUE(startsWith(thrownText([&] { adapter.apply(); }), "CheckQuality failed (error code = 2)."));
}
