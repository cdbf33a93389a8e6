/*
 * Runs single steps of a grey-image particle tracker on a synthetic frame and checks the
 * particles, weights, estimate and lost state they leave. The fixture starts a face on the frame
 * and takes the subspace mean from the same box, so an undisturbed step matches it exactly. Tests
 * then change the diffusion spread, the aligner's answer or the mean before stepping. The track
 * carries state from one step to the next and the lost counters are shared by the whole process,
 * so the order of resets, settings and steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "FakeAligner.h"
#include "MatrixCells.h"
#include "face/tracking/ParticleStep.h"
#include "face/tracking/TrackerHelpers.h"

namespace Calder {
namespace {

using testing::Cells;
using testing::FakeAligner;

// A 200 x 160 frame of smooth random texture and a face started on it.
class StepFixture : public ::testing::Test {
 protected:
  // The texture stays within 68 to 196 (128 - 60 up to 128 + 60 + 8), so it fits a byte and never
  // reaches the flat means of 200 and 255 used below.
  StepFixture() : pixels_(200 * 160) {
    std::mt19937 random(5);
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 200; ++x)
        pixels_[y * 200 + x] = static_cast<uint8_t>(128 + 60 * std::sin(x * 0.21 + y * 0.05) * std::cos(y * 0.17) +
                                                    static_cast<int>(random() % 9));
    frame_ = {pixels_.data(), 200, 160};
    // The counters outlive a track, so values left by an earlier test would count towards this
    // one.
    grayLostCount() = 0;
    colourLostCount() = 0;
    track_.applyDefaults();
    track_.start(100, 80, 48, 0.0f);
    track_.subspaceMean = warpPatchGray(track_.Template(), frame_, track_.startAffine);
    track_.baseSpreadX = track_.baseSpreadY = 10;
    Spread(0, 0, 0, 0, 0);
    track_.particleCount = 20;
  }
  // Sets the diffusion for each row of a particle, in the order x, y, scale, angle, aspect. Zeros
  // leave particles where they were, which lets tests compare them exactly.
  void Spread(float x, float y, float scale, float angle, float aspect) {
    const float values[5] = {x, y, scale, angle, aspect};
    track_.diffusionSpread = MatFloat(5, 1, values);
  }
  void Step() { trackStepGray(track_, frame_, track_.subspaceMean, track_.particleState); }
  // track_.finder owns the fake; the returned reference is valid until the finder is replaced.
  FakeAligner& Aligner() {
    auto aligner = std::make_unique<FakeAligner>();
    FakeAligner& ref = *aligner;
    track_.finder = std::move(aligner);
    return ref;
  }

  // frame_ is set up with this buffer's address, so the vector must not be resized while the frame
  // is in use.
  std::vector<uint8_t> pixels_;
  TrackerGrayImage frame_{};
  FaceTrack track_;
};

TEST_F(StepFixture, FirstStepStartsEveryParticleAtTheEstimate) {
  Step();
  const MatFloat& p = track_.particleState.particles;
  ASSERT_EQ(p.cols_, 20);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(Cells(getCol(p, k)), Cells(track_.startEstimate)) << k;
  // Identical particles weigh the same; on the start box the residual is 0.
  EXPECT_EQ(Cells(track_.particleState.weights), std::vector<float>(20, 1.0f / 20));
  EXPECT_EQ(track_.residual, 0);
  EXPECT_EQ(track_.commitEstimate, 1);
  EXPECT_EQ(Cells(track_.particleState.bestPatch), Cells(track_.subspaceMean));

  // With a spread the diffusion separates them.
  FaceTrack& t = track_;
  t.reset();
  t.start(100, 80, 48, 0.0f);
  t.subspaceMean = warpPatchGray(t.Template(), frame_, t.startAffine);
  t.particleCount = 20;
  Spread(3, 3, 0.05f, 0.05f, 0.005f);
  Step();
  EXPECT_NE(Cells(getCol(t.particleState.particles, 0)), Cells(getCol(t.particleState.particles, 1)));
}

TEST_F(StepFixture, WeightsFollowTheResidualOutsideTheBasis) {
  Spread(4, 4, 0, 0, 0);
  for (bool withBasis : {false, true}) {
    SCOPED_TRACE(withBasis);
    MatFloat basis;
    if (withBasis) {
      // One direction: the first pixel.
      basis = MatFloat(24 * 24, 1, 0.0f);
      basis[0][0] = 1.0f;
    }
    track_.subspaceBasis = basis;
    // Cleared so that the second pass starts afresh instead of resampling the first pass's
    // particles.
    track_.particleState.particles = MatFloat();
    Step();
    const MatFloat& p = track_.particleState.particles;
    std::vector<double> expected(p.cols_);
    double sum = 0;
    for (int k = 0; k < p.cols_; ++k) {
      const MatInt patch = warpPatchGray(track_.Template(), frame_, affineParamsToMatrix(getCol(p, k)));
      double energy = 0;
      for (int c = 0; c < 24; ++c)
        for (int r = 0; r < 24; ++r) {
          // The basis is a unit vector on pixel (0, 0), so projecting onto it removes exactly that
          // pixel's difference from the residual.
          if (withBasis && r == 0 && c == 0) continue;
          const double d = (track_.subspaceMean[r][c] - patch[r][c]) / 256.0;
          energy += d * d;
        }
      expected[k] = std::exp(-energy / track_.weightSpread);
      sum += expected[k];
    }
    for (int k = 0; k < p.cols_; ++k)
      EXPECT_NEAR(track_.particleState.weights[k][0], expected[k] / sum, 1e-4) << k;
  }
}

TEST_F(StepFixture, AlignerCheck) {
  struct Case {
    const char* name;
    float scale;  // particle box width over the template width, x 1024
    int32_t score;
    int32_t width;
    int32_t yaw;
    size_t sent;
    int32_t alignScore;
    float estimateScale;  // x 1024; 0: the particle's own
  };
  const float tw = 24;
  for (const Case& c : {
           // A box of 1000 / 1024 x 24 = 23.4 px is narrower than the 24 px template and is not
           // sent at all. A score must exceed 10400 to count. Each widening adds a tenth,
           // truncated: 45 becomes 49, and with yaw 35 then 53; 50 becomes 55 and stays there
           // despite yaw -40.
           Case{"narrower than the template", 1000, 20000, 45, 0, 0, 0, 0},
           Case{"10400 does not count", 2048, 10400, 45, 0, 2, 0, 0},
           Case{"turned small face widened twice", 2048, 10401, 45, 35, 2, 10401, 53 / tw * 1024},
           Case{"yaw 30 widened once", 2048, 10401, 45, 30, 2, 10401, 49 / tw * 1024},
           Case{"wide face widened once", 2048, 10401, 50, -40, 2, 10401, 55 / tw * 1024},
       }) {
    SCOPED_TRACE(c.name);
    track_.reset();
    track_.start(100, 80, static_cast<int32_t>(c.scale * tw / 1024), 0.0f);
    // start() takes whole pixels, 23 for the narrow case, which would mean a scale of about 981,
    // so the exact 1000 is written over it.
    track_.startEstimate[2][0] = c.scale;
    track_.particleState.estimate = track_.startEstimate;
    track_.subspaceMean = warpPatchGray(track_.Template(), frame_, affineParamsToMatrix(track_.startEstimate));
    // Keeps the step from counting as degraded, so only the aligner decides the outcome.
    track_.residualLimit = 1 << 30;
    Spread(0, 0, 0, 0, 0);
    FakeAligner& aligner = Aligner();
    aligner.score = c.score;
    aligner.width = c.width;
    aligner.yaw = c.yaw;
    Step();
    EXPECT_EQ(aligner.seen.size(), c.sent);
    if (!aligner.seen.empty()) {
      const int32_t half = static_cast<int32_t>(c.scale / 1024 * tw) / 2;
      EXPECT_EQ(aligner.seen[0].rect.left, 100 - half);
      EXPECT_EQ(aligner.seen[0].rect.bottom, 80 + half);
    }
    EXPECT_EQ(track_.alignScore, c.alignScore);
    const MatFloat& est = track_.particleState.estimate;
    // A counted answer replaces the estimate: centre and roll are stored x 1024 and the aspect
    // returns to 1024.
    if (c.estimateScale > 0) {
      EXPECT_FLOAT_EQ(est[2][0], c.estimateScale);
      EXPECT_EQ(est[0][0], 100 * 1024.0f);
      EXPECT_EQ(est[3][0], 5 * 1024.0f);
      EXPECT_EQ(est[4][0], 1024.0f);
    } else if (c.scale >= 1024) {
      EXPECT_EQ(est[2][0], c.scale);
    }
  }
}

TEST_F(StepFixture, OneParticleAlignsItsOnlyEntry) {
  track_.particleCount = 1;
  FakeAligner& aligner = Aligner();
  aligner.score = 20000;
  Step();
  EXPECT_EQ(aligner.seen.size(), 1u);
  EXPECT_EQ(track_.alignScore, 20000);
}

TEST_F(StepFixture, TooSmallEstimateIsResetToTheMinimumScale) {
  track_.templateWidth = track_.templateHeight = 32;
  MatFloat est(5, 1);
  // 22 px on a 32 px template is scale 704, below 1024, so the estimate is raised to 1184, which
  // is 37 px, and the aspect is reset.
  const float values[5] = {1000, 2000, 22 * 1024.0f / 32, 0, 900};
  est.assign(5, 1, values);
  track_.particleState.particles = MatFloat(5, 3, 7.0f);
  enforceMinimumScale(est, track_, track_.particleState);
  EXPECT_EQ(est[2][0], 1184.0f);
  EXPECT_EQ(est[4][0], 1024.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Cells(getCol(track_.particleState.particles, k)), Cells(est));

  // At the template width nothing changes.
  MatFloat wide(est);
  wide[2][0] = 1024;
  wide[4][0] = 900;
  enforceMinimumScale(wide, track_, track_.particleState);
  EXPECT_EQ(wide[2][0], 1024.0f);
  EXPECT_EQ(wide[4][0], 900.0f);
}

TEST_F(StepFixture, StateRules) {
  // A frame far from the mean: degraded, unless the second search is off.
  track_.baseSpreadX = track_.baseSpreadY = 1;
  // The order matters: ending with the search on leaves reSearchCount at 1 for the four further
  // steps below.
  for (uint8_t reSearch : {0, 1}) {
    SCOPED_TRACE(int{reSearch});
    track_.particleState.particles = MatFloat();
    track_.reSearchEnabled = reSearch;
    track_.subspaceMean = MatInt(24, 24, 255);
    track_.commitEstimate = 1;
    track_.reSearchCount = 0;
    Step();
    EXPECT_GT(track_.residual, track_.residualLimit);
    EXPECT_EQ(track_.commitEstimate, reSearch ? 0 : 1);
    EXPECT_EQ(track_.reSearchCount, reSearch ? 1 : 0);
    if (reSearch) {
      // The test left this spread at 0, so the 4 was set by the tracker, wider than the base
      // spread of 1.
      EXPECT_EQ(track_.diffusionSpread[0][0], 4.0f);
    }
  }
  // Five degraded frames without an aligned face lose it.
  for (int i = 1; i < 5; ++i) {
    // A degraded step widens the spread, so it is zeroed again before each one.
    Spread(0, 0, 0, 0, 0);
    Step();
  }
  EXPECT_EQ(track_.reSearchCount, 5);
  EXPECT_EQ(track_.lost, 1);

  // A box touching the border starts a search; the counter is process-wide.
  track_.reset();
  track_.applyDefaults();
  grayLostCount() = 0;
  track_.start(13, 80, 24, 0.0f);  // left corner at x = 1
  track_.subspaceMean = warpPatchGray(track_.Template(), frame_, track_.startAffine);
  track_.particleCount = 10;
  track_.lostFrameLimit = 3;
  Spread(0, 0, 0, 0, 0);
  Step();
  EXPECT_EQ(track_.outOfImage, 1);
  EXPECT_EQ(track_.commitEstimate, 0);
  EXPECT_EQ(grayLostCount(), 1);
  EXPECT_EQ(colourLostCount(), 0);
  // Two more frames bring the count to lostFrameLimit, 3, and that loses the face.
  Step();
  Step();
  EXPECT_EQ(grayLostCount(), 3);
  EXPECT_EQ(track_.lost, 1);
}

TEST_F(StepFixture, DegradedFirstStepKeepsItsOwnParticles) {
  // The slot followed a face with 30 particles elsewhere; the new face has 20.
  track_.particleCount = 30;
  Step();
  track_.reset();
  track_.applyDefaults();
  track_.start(60, 60, 48, 0.0f);
  track_.particleCount = 20;
  track_.subspaceMean = MatInt(24, 24, 255);  // far from the frame: degraded
  track_.reSearchEnabled = 1;
  Spread(0, 0, 0, 0, 0);
  Step();
  EXPECT_EQ(track_.commitEstimate, 0);
  const MatFloat& p = track_.particleState.particles;
  // Had the step put back the previous face's particles, there would be 30 columns placed around
  // (100, 80) instead of (60, 60).
  ASSERT_EQ(p.cols_, 20);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(Cells(getCol(p, k)), Cells(track_.startEstimate)) << k;
  Step();  // resamples the restored particles with this face's weights
  EXPECT_EQ(track_.particleState.particles.cols_, 20);
}

TEST_F(StepFixture, UnderflowingWeightsBecomeUniform) {
  // Every pixel differs from the mean by at least 4, so the exponent is at least 576 x (4 / 256)^2
  // / 1e-6 = 140625 and exp gives 0 for all particles. Normalising would then be 0 / 0, so each
  // gets 1 / 20 instead.
  track_.weightSpread = 1e-6f;
  track_.subspaceMean = MatInt(24, 24, 200);
  track_.reSearchEnabled = 0;
  Spread(2, 2, 0, 0, 0);
  Step();
  const MatFloat& w = track_.particleState.weights;
  for (int k = 0; k < w.rows_; ++k) EXPECT_EQ(w[k][0], 1.0f / 20) << k;
}

TEST_F(StepFixture, ResamplingStaysWithinTheParticles) {
  // Weights summing to 0.2: most draws lie above every cumulative weight.
  track_.particleState.particles = MatFloat(5, 2);
  for (int k = 0; k < 2; ++k) SetCol(track_.startEstimate, 0, track_.particleState.particles, k);
  // One pixel to the right, so the two source particles can be told apart as x = 100 and x = 101.
  track_.particleState.particles[0][1] += 1024;
  track_.particleState.weights = MatFloat(2, 1, 0.1f);
  track_.reSearchEnabled = 0;
  Step();
  const MatFloat& p = track_.particleState.particles;
  // Without diffusion a drawn particle must equal a source exactly; an index past the last column
  // would bring in some other value.
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(p[0][k] == 100 * 1024.0f || p[0][k] == 101 * 1024.0f) << p[0][k];
    EXPECT_EQ(p[2][k], track_.startEstimate[2][0]);
  }
}

}  // namespace
}  // namespace Calder
