#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "FakeAligner.h"
#include "MatrixCells.h"
#include "face/tracking/FaceTrack.h"
#include "face/tracking/ParticleStep.h"
#include "face/tracking/TrackerHelpers.h"

namespace Calder {
namespace {

using testing::Cells;
using testing::FakeAligner;

constexpr int kWidth = 320, kHeight = 240;

// Smooth texture plus noise that changes with the seed.
std::vector<uint8_t> Frame(uint32_t seed, int bytesPerPixel = 1) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * bytesPerPixel);
  std::mt19937 random(seed);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < bytesPerPixel; ++c)
        pixels[(size_t(y) * kWidth + x) * bytesPerPixel + c] =
            static_cast<uint8_t>(120 + 50 * std::sin(x * 0.19 + c) * std::cos(y * 0.13) + static_cast<int>(random() % 21));
  return pixels;
}

class FaceTrackFixture : public ::testing::Test {
 protected:
  FaceTrackFixture() {
    grayLostCount() = 0;
    colourLostCount() = 0;
    track_.applyDefaults();
    track_.particleCount = 20;
    track_.residualLimit = 1 << 30;  // every frame is a good frame
  }
  FakeAligner& Aligner() {
    auto aligner = std::make_unique<FakeAligner>();
    FakeAligner& ref = *aligner;
    track_.finder = std::move(aligner);
    return ref;
  }
  FaceTrack track_;
};

TEST_F(FaceTrackFixture, StartAndFirstUpdate) {
  track_.start(160, 120, 48, 10.0f);
  EXPECT_EQ(track_.templateWidth, 24);
  EXPECT_EQ(track_.templateHeight, 24);
  EXPECT_EQ(Cells(track_.startEstimate), (std::vector<float>{160 * 1024, 120 * 1024, 2048, track_.startAngle * 1024, 1024}));
  EXPECT_EQ(track_.startAngle, 10.0f);
  EXPECT_EQ(Cells(track_.particleState.estimate), Cells(track_.startEstimate));

  const std::vector<uint8_t> frame = Frame(1);
  const MatInt startPatch = warpPatchGray(track_.Template(), {frame.data(), kWidth, kHeight}, track_.startAffine);
  track_.updateGray(frame.data(), kWidth, kHeight, 1);
  EXPECT_EQ(track_.newTrack, 0);
  EXPECT_EQ(Cells(track_.subspaceMean), Cells(startPatch));
  EXPECT_EQ(track_.baseSpreadX, 10);
  EXPECT_EQ(track_.batchCount, 1);
  EXPECT_EQ(track_.subspaceBasis.cols_, 0);
}

// A face started at a whole-degree roll is followed at that roll: the
// state's angle, read as whole degrees, and the box's turn equal it.
TEST_F(FaceTrackFixture, StartKeepsTheWholeDegreeRoll) {
  for (int roll = -180; roll <= 180; ++roll) {
    track_.start(160, 120, 48, static_cast<float>(roll));
    ASSERT_EQ(static_cast<int32_t>(track_.startEstimate[3][0]) >> 10, roll) << roll;
    ASSERT_EQ(static_cast<int32_t>(track_.startEstimate[3][0] / 1024.0f), roll) << roll;
    ASSERT_EQ(track_.startAffine[4][0], (2048 * sin1024(roll)) >> 10) << roll;
  }
}

TEST_F(FaceTrackFixture, LearnsAfterEveryBatchAndKeepsTheStartedShapes) {
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour);
    track_.reset();
    track_.start(160, 120, 48, 0.0f);
    for (int f = 0; f < 12; ++f) {
      const std::vector<uint8_t> frame = Frame(f, colour ? 3 : 1);
      if (colour)
        track_.updateColour(frame.data(), kWidth, kHeight);
      else
        track_.updateGray(frame.data(), kWidth, kHeight, 1);
      // Changes while the face is followed apply to faces started later.
      if (f == 1) {
        track_.batchSize = 3;
        track_.particleCount = 50;
      }
      if (f == 3) {
        EXPECT_EQ(track_.subspaceBasis.cols_, 0) << "no learning before five patches";
        EXPECT_EQ(track_.batchCount, 4);
      }
      if (f == 4) {
        EXPECT_EQ(track_.subspaceBasis.rows_, 24 * 24 * (colour ? 3 : 1));
        EXPECT_EQ(track_.batchCount, 0);
        EXPECT_EQ(track_.effectiveCount, 5.0f);
      }
    }
    EXPECT_EQ(track_.batchCount, 2);
    EXPECT_EQ(track_.patchBatch.cols_, 5);
    EXPECT_EQ(track_.particleState.particles.cols_, 20);
    EXPECT_EQ(track_.subspaceMean.cols_, 24 * (colour ? 3 : 1));
    track_.batchSize = 5;
    track_.particleCount = 20;
  }
}

TEST_F(FaceTrackFixture, SpreadFollowsTheMotion) {
  struct Case {
    int move;
    uint8_t reSearch;
    float spread;
  };
  // The aligner puts the face on its known path, so each frame moves exactly `move`.
  for (const Case& c : {Case{2, 1, 3}, Case{7, 1, 7}, Case{7, 0, 10}}) {
    SCOPED_TRACE(c.move);
    track_.reset();
    track_.applyDefaults();
    track_.particleCount = 20;
    track_.residualLimit = 1 << 30;
    track_.reSearchEnabled = c.reSearch;
    FakeAligner& aligner = Aligner();
    aligner.score = 20000;
    aligner.width = 44;  // widened to 48
    track_.start(100, 120, 48, 0.0f);
    const std::vector<uint8_t> frame = Frame(3);
    for (int f = 1; f <= 10; ++f) {
      aligner.x = 100 + c.move * f;
      aligner.y = 120;
      track_.updateGray(frame.data(), kWidth, kHeight, 1);
      EXPECT_EQ(track_.particleState.estimate[0][0], float(aligner.x * 1024)) << f;
    }
    EXPECT_EQ(track_.spreadX, c.spread);
    EXPECT_EQ(track_.spreadY, c.reSearch ? 3.0f : 10.0f);
  }
}

TEST_F(FaceTrackFixture, BasisIsLimitedAndResetKeepsSettings) {
  track_.batchSize = 20;
  track_.maxBasis = 16;
  track_.start(160, 120, 48, 0.0f);
  for (int f = 0; f < 20; ++f) {
    const std::vector<uint8_t> frame = Frame(100 + f);
    track_.updateGray(frame.data(), kWidth, kHeight, 1);
  }
  EXPECT_EQ(track_.subspaceBasis.cols_, 16);
  EXPECT_EQ(track_.singularValues.rows_, 16);

  track_.faceID = 3;
  track_.reset();
  EXPECT_EQ(track_.faceID, -1);
  EXPECT_EQ(track_.subspaceBasis.rows_, 0);
  EXPECT_EQ(track_.particleState.particles.rows_, 0);
  EXPECT_EQ(track_.batchSize, 20);
  EXPECT_EQ(track_.maxBasis, 16);
}

TEST(FaceTrackTest, SplitsColourPlanes) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  MatInt planes[3];
  splitColourPlanes(pixels, 2, 2, planes);
  EXPECT_EQ(Cells(planes[0]), (std::vector<int32_t>{1, 4, 7, 10}));
  EXPECT_EQ(Cells(planes[2]), (std::vector<int32_t>{3, 6, 9, 12}));
}

}  // namespace
}  // namespace Calder
