#include "Failures.h"
#include "GalleryFixture.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/IdentityResultFuser.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace wtidy;
using gallerytest::failureOf;
using gallerytest::GalleryConfiguration;

class IdentityResultTest : public testing::Test {
protected:
  IdentityResultTest() {
    const KQuint32 attributes[2] = {1, 0};
    container.addIdRecordKey(IdRecordKey(1, 10), attributes, nullptr, 0, false);
    container.initAddNewTripple(fingerprint, fingerRightThumb, rqf, 0);
    container.initAddNewTripple(fingerprint, fingerRightIndex, rqf, 1);
  }
  IdentityMetadata& record() { return *container.getInternalMetadataVector()[0]; }

  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{fingerprint};
};

TEST_F(IdentityResultTest, RawScoresBestSampleAndFusion) {
  IdentityResult result(&container, &record());
  EXPECT_EQ(result.rawScores(), std::vector<float>(3, std::numeric_limits<float>::lowest()));
  const KQuint128 first(0, 1), second(0, 2);
  // Index 0 fuses at once, whatever the fuse flag says.
  EXPECT_EQ(result.addRawScore(0, first, 5.0f, false, false, false), 5.0f);
  EXPECT_EQ(result.getFusedScore(), 5.0f);
  // A lower score changes neither the score nor the sample, unless forced.
  result.addRawScore(0, second, 4.0f, true, false, false);
  EXPECT_EQ(result.getRawScoreByIndex(0), 5.0f);
  EXPECT_EQ(result.getBestSample(), first);
  result.addRawScore(0, second, 4.0f, true, false, true);
  EXPECT_EQ(result.getRawScoreByIndex(0), 4.0f);
  EXPECT_EQ(result.getBestSample(), second);
  // Without fuse the raw score comes back and the fused score stays.
  EXPECT_EQ(result.addRawScore(1, first, 3.0f, false, false, false), 3.0f);
  EXPECT_EQ(result.getFusedScore(), 4.0f);
  const float fused = result.addRawScore(1, first, 3.0f, true, false, false);
  EXPECT_EQ(fused, container.fuser(1)->fuse(result.rawScores().data()));
  EXPECT_EQ(result.getFusedScore(), fused);
  EXPECT_EQ(result.getRawScore(IdentityResult::calculateHashKey(fingerprint, fingerRightIndex, rqf)), 3.0f);
  EXPECT_EQ(failureOf([&] { result.getRawScore(IdentityResult::calculateHashKey(face, faceFrontal, rqf)); }),
            "BioTriple not found.");
  EXPECT_EQ(failureOf([&] { result.calcFusedScore(1, 2.0f, false); }),
            "Not implemented for other modalities than Face");
  EXPECT_EQ(result.calcFusedScore(0, 2.0f, false), 2.0f);

  // A copy owns its scores.
  IdentityResult copy = result;
  copy.addRawScore(2, first, 9.0f, false, false, false);
  EXPECT_EQ(result.getRawScoreByIndex(2), std::numeric_limits<float>::lowest());
}

TEST_F(IdentityResultTest, FingerAlgorithmCounts) {
  IdentityResult result(&container, &record());
  result.increaseCount(cldIrisHalvekSdk);
  EXPECT_EQ(result.getCount(cldIrisHalvekSdk), 1u);
  EXPECT_EQ(result.getAlgCount(), 1u);
  result.increaseCount(rqf);
  result.increaseCount(rqf);
  EXPECT_EQ(result.getAlgCount(), 2u);
  result.increaseCount(hgm);  // not counted
  EXPECT_EQ(result.getAlgCount(), 2u);
  EXPECT_EQ(result.getCount(hgm), 0u);
  result.resetRealAlgCount();
  EXPECT_EQ(result.getAlgCount(), 0u);
  EXPECT_EQ(result.getCount(rqf), 2u);
  result.reset();
  EXPECT_EQ(result.getCount(rqf), 0u);
  EXPECT_EQ(result.rawScores(), container.defaultScores());
}

TEST_F(IdentityResultTest, SelectionStates) {
  IdentityMetadata& r = record();
  EXPECT_EQ(r.getFilterScore(0), 0.0f);
  for (float score : {0.2f, 0.4f, 0.6f}) r.addFilterScore(0, score);
  EXPECT_FLOAT_EQ(r.getFilterScore(0), 0.4f);
  EXPECT_TRUE(r.getFilterSelectedAsResult(0, 3, 0));
  EXPECT_FALSE(r.getFilterSelected(0, 3, 0));
  EXPECT_FALSE(r.getFilterSelectedReset(0, 1));  // level 0 < 1; cleared anyway
  EXPECT_EQ(r.getResultState(0), IdentityMetadata::notSelectedS);

  r.labelAsSelected(0, true);
  EXPECT_EQ(r.getResultStateResetLabel(0), IdentityMetadata::labelledS);
  EXPECT_EQ(r.getResultState(0), IdentityMetadata::notSelectedS);

  r.setSelected(0, true);
  ASSERT_NE(r.result(), nullptr);
  EXPECT_EQ(r.getResultStateResetLabel(0), IdentityMetadata::hasResultS);
  EXPECT_NE(r.result(), nullptr);
  EXPECT_EQ(container.getResultsSize(0), 1u);
  EXPECT_TRUE(r.getRealSelected(0, 1));
  EXPECT_FALSE(r.getRealSelectedAsResult(0, 1));
  r.setSelected(0, false);
  EXPECT_TRUE(r.isCleared());
  EXPECT_EQ(container.getResultsSize(0), 0u);

  r.setFilterSelectedResult(0, true);
  EXPECT_TRUE(r.isLabelled());
  EXPECT_EQ(container.getResultsSize(0), 1u);
  EXPECT_TRUE(r.getSelectedResetLabel(0));
  EXPECT_TRUE(r.isCleared());
}

}  // namespace
